// The script audio calls: volume arithmetic with the masters, what restarts and what does not,
// missing files, skip modes, waits, voices and their switches, the sound channels' differences,
// the banks and their channel check, the reset, the masters and the play switches.
#include "channel_test_util.h"

namespace quenor {
namespace {
using namespace audiotest;

class AudioCalls : public AudioCallTest {
 protected:
  void SetUp() override {
    AudioCallTest::SetUp();
    for (const char* n : {"bgm.wav", "intro.wav", "se.wav", "se2.wav", "v001.wav", "v002.wav"})
      AddFile(n, ConstantWav(1, 44100, 22050, 1000));  // 0.5 s each
    AddFile("loop.ogg", ReadBytes(FixturePath("tone-mono.ogg")));
  }
  i32 MusicId() { return AudioChannel(kMusicChannel).stream_id; }
  i32 VoiceId() { return AudioChannel(kVoiceChannel).stream_id; }
  i32 SoundId(int x) { return AudioChannel(kSoundChannel + x).stream_id; }
};

TEST_F(AudioCalls, MusicPlaysAtScriptVolumeTimesMasterAndTheSamePairDoesNotRestart) {
  Call("music_vol", {I(500)});  // nothing plays: the next play's volume
  Call("music_play", {S("BGM.ogg")});  // folder-less name, extension replaced, .wav tried first
  const i32 id = MusicId();
  ASSERT_NE(id, 0);
  EXPECT_STREQ(AudioChannel(kMusicChannel).file, "BGM.wav");
  EXPECT_EQ(VolumeOf(id), 500 * 800 / 1000);
  EXPECT_EQ(StreamOf(id)->loop, 1);  // loop defaults to 1
  EXPECT_EQ(AudioChannel(kMusicChannel).next_volume, 1000);
  Call("music_play", {S("bgm"), I(0)});  // the same pair with a new loop argument
  EXPECT_EQ(MusicId(), id);
  Call("music_vol", {I(333)});
  EXPECT_EQ(VolumeOf(id), 333 * 800 / 1000);
  EXPECT_EQ(AudioChannel(kMusicChannel).current_volume, 333);
  Call("music_with_loop", {S("intro"), S("dir\\loop")});
  const i32 pair = MusicId();
  EXPECT_NE(pair, id);
  EXPECT_EQ(GetStreamStatus(static_cast<u32>(id)), 0);  // the old one stops
  EXPECT_STREQ(StreamOf(pair)->second_file, "loop.ogg");
  EXPECT_EQ(VolumeOf(pair), 800);  // the next volume was back at 1000
  Call("music_play", {S("")});
  EXPECT_EQ(MusicId(), 0);
  EXPECT_EQ(GetStreamStatus(static_cast<u32>(pair)), 0);
  EXPECT_STREQ(AudioChannel(kMusicChannel).file, "");
}

TEST_F(AudioCalls, MissingFilesAreLoggedByDefaultAndReportedWhenAsked) {
  Call("music_play", {S("bgm")});
  const i32 id = MusicId();
  Call("music_play", {S("sub\\nothere.wav")});
  Call("music_with_loop", {S("bgm"), S("noloop")});
  EXPECT_EQ(MusicId(), id);  // the playing music goes on
  Call("sound", {S("nose")});
  Call("voice_direct", {S("novoice")});
  Call("voice_ch", {I(3), S("novc")});
  Call("sound_ch", {I(4), S("nosc")});
  Call("music_replace", {S("norep")});
  const std::string log = Log();
  for (const char* line : {"music : ファイル[sub\\nothere.wav]が存在しません", "music : ファイル[noloop]が存在しません",
                           "sound : ファイル[nose]が存在しません", "voice : ファイル[novoice]が存在しません",
                           "voice_ch : ファイル[novc]が存在しません", "sound_ch : ファイル[nosc]が存在しません",
                           "music_replace : ファイル[norep]が存在しません"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_TRUE(g_errors.empty());
  // ReprotNoVoice on, LogNoVoice off: a script error and no log line.
  WriteSettingInt(GetRegGlobal(), GetRegLocal(), "ReprotNoVoice", 1);
  WriteSettingInt(GetRegGlobal(), GetRegLocal(), "LogNoVoice", 0);
  LoadHeldSettings();
  Call("sound2", {S("gone")});
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_NE(ErrorsUtf8()[0].find("sound2 : ファイル[gone]が存在しません"), std::string::npos);
  // The log has that report once (the script error's own line), not a second plain line.
  const std::string log2 = Log();
  EXPECT_EQ(log2.find("[gone]"), log2.rfind("[gone]"));
}

TEST_F(AudioCalls, MusicReplaceQueuesBehindThePlayingPassAndRecordsWithoutMusic) {
  Call("music_replace", {S("intro")});
  EXPECT_EQ(MusicId(), 0);
  EXPECT_STREQ(AudioChannel(kMusicChannel).file, "intro.wav");
  ApplyPlaySwitches();  // the recorded music starts
  const i32 id = MusicId();
  ASSERT_NE(id, 0);
  EXPECT_STREQ(StreamOf(id)->file, "intro.wav");
  Call("music_replace_with_loop", {S("bgm"), S("loop")});
  EXPECT_EQ(MusicId(), id);
  EXPECT_STREQ(StreamOf(id)->queued_file, "bgm.wav");
  EXPECT_STREQ(StreamOf(id)->queued_second_file, "loop.ogg");
  EXPECT_EQ(StreamOf(id)->queued_loop, 1);
  EXPECT_STREQ(AudioChannel(kMusicChannel).loop_file, "loop.ogg");
}

TEST_F(AudioCalls, PushAndPopComeBackToThePushedMusicUnlessItStillPlays) {
  Call("music_with_loop", {S("intro"), S("loop")});
  Call("music_push");
  const i32 first = MusicId();
  Call("music_pop");
  EXPECT_EQ(MusicId(), first);  // the same music: nothing happens
  Call("music_play", {S("bgm")});
  Call("music_pop");
  EXPECT_NE(MusicId(), first);
  EXPECT_STREQ(StreamOf(MusicId())->file, "intro.wav");
  EXPECT_STREQ(StreamOf(MusicId())->second_file, "loop.ogg");
  ResetAudio();  // the slot does not outlive a reset
  Call("music_play", {S("bgm")});
  Call("music_pop");
  EXPECT_EQ(MusicId(), 0);
}

TEST_F(AudioCalls, FadeoutWaitOfZeroStopsAtOnceAndOtherwiseWaitsItsTime) {
  Call("music_play", {S("bgm")});
  i32 id = MusicId();
  EXPECT_EQ(Call("music_fadeout_wait", {I(0)}), 0);
  EXPECT_FALSE(waiting_);
  EXPECT_EQ(MusicId(), 0);
  EXPECT_STREQ(AudioChannel(kMusicChannel).file, "bgm.wav");  // names stay with 0 ms
  EXPECT_EQ(GetStreamStatus(static_cast<u32>(id)), 0);
  Call("music_play", {S("intro")});
  id = MusicId();
  Tick(100);
  EXPECT_EQ(Call("music_fadeout_wait", {I(300)}, 100), 0);
  EXPECT_EQ(ticks_, 30);  // ten-millisecond ticks until 300 ms have passed
  EXPECT_EQ(MusicId(), 0);
  EXPECT_STREQ(AudioChannel(kMusicChannel).file, "");
  EXPECT_EQ(AudioChannel(kMusicChannel).current_volume, 0);
  EXPECT_EQ(GetStreamStatus(static_cast<u32>(id)), 0);  // the fade ran out and stopped it
}

TEST_F(AudioCalls, WaitsLastWhileTheStatusIsOneAndSkipModeStopsInstead) {
  Call("music_play", {S("bgm")});  // loops: played out after its first pass
  Tick(100);
  EXPECT_EQ(Call("music_wait", {}, 200, 50), 0);
  // Opened 100 ms in, played out once its 500 ms have been heard: the visit at 650 ms.
  EXPECT_EQ(ticks_, 11);
  EXPECT_EQ(GetStreamStatus(static_cast<u32>(MusicId())), -1);  // still plays
  Call("sound", {S("se")});
  const i32 se = SoundId(0);
  SetSkipAll(true);
  EXPECT_EQ(Call("sound_wait"), 0);
  EXPECT_EQ(ticks_, 0);
  EXPECT_EQ(SoundId(0), 0);
  EXPECT_EQ(GetStreamStatus(static_cast<u32>(se)), 0);
  EXPECT_EQ(Call("music_wait"), 0);
  EXPECT_EQ(MusicId(), 0);
}

TEST_F(AudioCalls, SkipModesDecideWhatStarts) {
  struct Case {
    const char* what;
    bool forced, skip;
    bool music, sound, sound_ch, voice_once, voice_looping, voice_ch_once;
  } cases[] = {
      {"no skip", false, false, true, true, true, true, true, true},
      {"skip: no voice that plays once", false, true, true, true, true, false, true, false},
      {"forced skip: no music or sound either", true, true, false, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAudio();
    SetSkipMode(0);
    if (c.forced) SetSkipMode(6);
    else if (c.skip) SetSkipAll(true);
    Call("music_play", {S("bgm")});
    Call("sound", {S("se")});
    Call("sound_ch", {I(0), S("se")});
    Call("voice_direct", {S("v001")});
    EXPECT_EQ(VoiceId() != 0, c.voice_once);
    Call("voice_direct", {S("v002"), I(1)});
    EXPECT_EQ(VoiceId() != 0, c.voice_looping);
    Call("voice_ch", {I(0), S("v001")});
    EXPECT_EQ(MusicId() != 0, c.music);
    EXPECT_EQ(SoundId(0) != 0, c.sound);
    EXPECT_EQ(SoundBank().stream_id[0] != 0, c.sound_ch);
    EXPECT_EQ(VoiceBank().stream_id[0] != 0, c.voice_ch_once);
    // Every fade-out is immediate in skip mode.
    const i32 voice = VoiceId();
    Tick(10);  // opened: only skip mode makes the fade-out immediate
    Call("voice_fadeout", {I(5000)});
    EXPECT_EQ(GetStreamStatus(static_cast<u32>(voice)) == 0, c.skip);
  }
  SetSkipMode(0);
}

TEST_F(AudioCalls, VoiceSwitchesNwAndThePendingPan) {
  Call("voice_pan", {I(-2500)});
  Call("voice_vol", {I(600)});
  Call("voice_direct", {S("v001")});
  const i32 id = VoiceId();
  ASSERT_NE(id, 0);
  EXPECT_EQ(VolumeOf(id), 600 * 900 / 1000);
  EXPECT_EQ(StreamOf(id)->pan, -2500);
  EXPECT_EQ(AudioChannel(kVoiceChannel).pending_pan, 0);
  EXPECT_EQ(AudioChannel(kVoiceChannel).current_volume, 600);
  EXPECT_EQ(CallText("voice_get_fn"), "v001");
  PlayVoice("##NW##", 0, 0, 0, 0);  // leaves the playing voice alone
  EXPECT_EQ(VoiceId(), id);
  EXPECT_EQ(GetStreamStatus(static_cast<u32>(id)), 1);
  // voice_play runs the text command: without force the female switch decides.
  SetUserSetting(TUserSetting::kTalkFemale, 0);
  Call("voice_play", {S("v002")});
  EXPECT_EQ(VoiceId(), 0);
  EXPECT_EQ(GetStreamStatus(static_cast<u32>(id)), 0);  // the old voice stopped all the same
  EXPECT_EQ(CallText("voice_get_fn"), "v002");
  Call("voice_direct", {S("v002")});  // forced: plays
  EXPECT_NE(VoiceId(), 0);
  PlayVoice("v001", 0, 0, 1, 0);  // a male voice: TalkMale is on
  EXPECT_NE(VoiceId(), 0);
  SetUserSetting(TUserSetting::kVoiceVolume, 0);
  PlayVoice("v001", 0, 0, 1, 0);
  EXPECT_EQ(VoiceId(), 0);
  PlayVoice("v001", 0, 1, 0, 1);  // mute wins over force
  EXPECT_EQ(VoiceId(), 0);
}

TEST_F(AudioCalls, VoicePlayHandsTheTextLayerOneDigitAndTheWholeName) {
  static std::vector<std::string> commands;
  commands.clear();
  SetTextCommandRunner([](const char* c, i32 live) {
    commands.push_back(std::string(c) + (live ? " live" : ""));
    return 0;
  });
  for (i32 loop : {0, 1, 9, 12, -1, 0x40000001, 0x40000003}) Call("voice_play", {S("v001"), I(loop)});
  EXPECT_EQ(commands, (std::vector<std::string>{"v0v001", "v1v001", "v9v001", "v1v001", "v1v001", "v0v001", "v1v001"}));
}

TEST_F(AudioCalls, SoundVolKeepsItsLevelForTheNextPlayWhileSound2DoesNot) {
  Call("sound", {S("se")});
  Call("sound_vol", {I(300)});
  EXPECT_EQ(VolumeOf(SoundId(0)), 300 * 500 / 1000);
  Call("sound", {S("se")});
  EXPECT_EQ(VolumeOf(SoundId(0)), 150);
  Call("sound2", {S("se2")});
  Call("sound2_vol", {I(300)});
  EXPECT_EQ(VolumeOf(SoundId(1)), 150);
  EXPECT_EQ(AudioChannel(kSoundChannel + 1).current_volume, 300);
  Call("sound2", {S("se2")});
  EXPECT_EQ(VolumeOf(SoundId(1)), 500);
  // The fades differ the same way.
  Call("sound_fade", {I(200), I(100)});
  EXPECT_EQ(AudioChannel(kSoundChannel).next_volume, 200);
  Call("sound3", {S("se")});
  Call("sound3_fade", {I(200), I(100)});
  EXPECT_EQ(AudioChannel(kSoundChannel + 2).current_volume, 200);
  EXPECT_EQ(AudioChannel(kSoundChannel + 2).next_volume, 1000);
  Call("sound3_fadeout", {I(100)});
  EXPECT_EQ(AudioChannel(kSoundChannel + 2).current_volume, 0);
  Call("sound_fadeout", {I(100)});
  EXPECT_EQ(AudioChannel(kSoundChannel).current_volume, 300);  // set by its last play
}

TEST_F(AudioCalls, SoundNameAndLoopReadBackWhilePlaying) {
  Call("sound4_pan", {I(1500)});
  Call("sound4_with_loop", {S("se"), S("loop")});
  const i32 id = SoundId(3);
  EXPECT_EQ(StreamOf(id)->pan, 1500);
  EXPECT_EQ(AudioChannel(kSoundChannel + 3).pending_pan, 0);
  EXPECT_EQ(CallText("sound4_get_fn"), "se.wav");
  EXPECT_EQ(Call("sound4_get_loop"), 1);
  EXPECT_EQ(Call("sound4_stat"), 1);
  Call("sound", {S("se"), I(1)});
  Run(1500);  // a looping sound is played out after its first pass, and goes on
  EXPECT_EQ(Call("sound_stat"), -1);
  EXPECT_EQ(CallText("sound_get_fn"), "");
  EXPECT_EQ(Call("sound_get_loop"), 1);
  Call("sound_stop");
  EXPECT_EQ(Call("sound_get_loop"), 0);
  EXPECT_EQ(Call("sound_stat"), 0);
}

TEST_F(AudioCalls, BankChannelsOutsideTheRangeAreReportedNamingNineteen) {
  Call("voice_ch", {I(20), S("v001")});
  Call("sound_ch_vol", {I(-1), I(300)});
  EXPECT_EQ(CallText("sound_ch_get_fn", {I(25)}), "");
  EXPECT_EQ(Call("voice_ch_wait", {I(99)}), 0);
  EXPECT_EQ(Call("voice_ch_pan", {I(20), I(5)}), 0);
  EXPECT_EQ(ErrorsUtf8().size(), 5u);
  const std::vector<std::string> e = ErrorsUtf8();
  const char* expected[] = {"voice_ch : chは0～19です", "sound_ch_vol : chは0～19です", "sound_ch_get_fn : chは0～19です",
                            "voice_ch_wait : chは0～19です", "voice_ch_pan : chは0～19です"};
  for (size_t i = 0; i < e.size() && i < 5; ++i) EXPECT_NE(e[i].find(expected[i]), std::string::npos) << e[i];
  // The message is CP932 0x8160 for the wave dash.
  EXPECT_NE(g_errors[0].find("\x81\x60"), std::string::npos);
  EXPECT_EQ(CountStreamsForTests(), 0u);
  Call("voice_ch", {I(19), S("v001")});
  EXPECT_NE(VoiceBank().stream_id[19], 0);
  EXPECT_EQ(CallText("voice_ch_get_fn", {I(19)}), "v001");
}

TEST_F(AudioCalls, BanksShareOneNextVolumeAndKeepTheirPans) {
  Call("voice_ch_pan", {I(2), I(-4000)});  // no stream: pending for channel 2 only
  Call("voice_ch_vol", {I(7), I(400)});     // shared by all twenty
  Call("voice_ch", {I(2), S("v001")});
  i32 id = VoiceBank().stream_id[2];
  EXPECT_EQ(VolumeOf(id), 400 * 900 / 1000);
  EXPECT_EQ(StreamOf(id)->pan, -4000);
  Call("voice_ch", {I(3), S("v002")});
  EXPECT_EQ(VolumeOf(VoiceBank().stream_id[3]), 900);
  EXPECT_EQ(StreamOf(VoiceBank().stream_id[3])->pan, 0);
  Call("voice_ch_pan", {I(3), I(777)});  // a stream: set on it
  EXPECT_EQ(StreamOf(VoiceBank().stream_id[3])->pan, 777);
  Call("sound_ch_pan", {I(5), I(3000)});  // the shared pan goes to the next sound_ch play
  Call("sound_ch", {I(9), S("se")});
  EXPECT_EQ(StreamOf(SoundBank().stream_id[9])->pan, 3000);
  Call("sound_ch", {I(10), S("se")});
  EXPECT_EQ(StreamOf(SoundBank().stream_id[10])->pan_request, 0);
  EXPECT_EQ(Call("sound_ch_stat", {I(10)}), 1);
  Call("sound_ch_fadeout", {I(10), I(0)});
  EXPECT_EQ(Call("sound_ch_stat", {I(10)}), 0);
}

TEST_F(AudioCalls, MastersAndSwitchesReachThePlayingStreams) {
  Call("music_vol", {I(500)});
  Call("music_play", {S("bgm")});
  Call("sound2", {S("se")});
  Call("voice_direct", {S("v001"), I(1)});
  Call("music_volume_set", {I(400)});  // the user-settings call hands the master on
  EXPECT_EQ(VolumeOf(MusicId()), 500 * 400 / 1000);
  Call("sound_volume_set", {I(1000)});
  EXPECT_EQ(VolumeOf(SoundId(1)), 1000);
  Call("voice_volume_set", {I(100)});
  EXPECT_EQ(VolumeOf(VoiceId()), 100);
  SetUserSetting(TUserSetting::kPlaySound, 0);
  ApplyPlaySwitches();
  EXPECT_EQ(SoundId(1), 0);
  EXPECT_NE(MusicId(), 0);
  Call("music_stop");
  Call("music_play", {S("bgm")});
  StopStream(static_cast<u32>(MusicId()));
  ApplyPlaySwitches();  // the music has no stream: the recorded one starts again
  EXPECT_EQ(GetStreamStatus(static_cast<u32>(MusicId())), 1);
  EXPECT_EQ(VolumeOf(MusicId()), 400);
}

TEST_F(AudioCalls, AResetForgetsTheChannelsUnlessTheRestartKeepsTheAudio) {
  Call("music_play", {S("bgm"), I(0x40000002)});
  Call("sound_vol", {I(250)});
  Call("sound_pan", {I(100)});
  const i32 id = MusicId();
  KeepAudioOnNextReset();
  ResetAudio();
  EXPECT_EQ(MusicId(), id);
  EXPECT_EQ(GetStreamStatus(static_cast<u32>(id)), 1);
  ResetAudio();
  EXPECT_EQ(MusicId(), 0);
  EXPECT_EQ(CountStreamsForTests(), 0u);
  EXPECT_STREQ(AudioChannel(kMusicChannel).file, "");
  EXPECT_EQ(AudioChannel(kSoundChannel).next_volume, 1000);
  EXPECT_EQ(AudioChannel(kSoundChannel).pending_pan, 0);
  // Current volumes and loop arguments stay.
  EXPECT_EQ(AudioChannel(kMusicChannel).loop, 0x40000002);
  EXPECT_EQ(AudioChannel(kMusicChannel).current_volume, 1000);
  // The dispatcher's end_all_threads asks for it through its service.
  Call("music_play", {S("bgm")});
  Call("end_all_threads", {I(-1)});
  ResetAudio();
  EXPECT_NE(MusicId(), 0);
  ResetAudio();
  EXPECT_EQ(MusicId(), 0);
}

TEST_F(AudioCalls, WithoutADeviceNothingPlaysAndTheMusicIsStillRecorded) {
  ResetDirectSoundForTests();
  ClockSoundOutput broken(true);
  SetSoundOutput(&broken);
  Call("music_play", {S("bgm")});
  EXPECT_EQ(MusicId(), 0);
  EXPECT_STREQ(AudioChannel(kMusicChannel).file, "bgm.wav");
  Call("voice_direct", {S("v001")});
  EXPECT_EQ(CallText("voice_get_fn"), "");  // the call does nothing at all
  Call("sound", {S("se")});
  EXPECT_STREQ(AudioChannel(kSoundChannel).file, "");
  EXPECT_EQ(Call("voice_stat"), 0);
  EXPECT_EQ(Call("voice_ch_stat", {I(1)}), 0);
  EXPECT_EQ(boxes_.Records().size(), 1u);  // the one warning
  SetSoundOutput(&output_);
}

TEST_F(AudioCalls, AudioFileExistsAnswersOnBothKeys) {
  for (u32 key : {0x45AD5F4Du, 0x649CFC79u}) {
    for (auto [name, found] : {std::pair{"se", 1}, {"LOOP.wav", 1}, {"nothing", 0}, {"", 0}}) {
      StackPushString(name);
      DispatchSyscall(*CurrentThread(), key, 1, true);
      EXPECT_EQ(StackTop()->payload.i, found) << std::hex << key << " " << name;
      StackPop();
    }
  }
}

TEST(VoiceCommand, TheLoopFieldIsOneDigit) {
  struct Case {
    i32 loop;
    const char* command;
  } cases[] = {{0, "v0a"}, {1, "v1a"}, {9, "v9a"}, {12, "v1a"}, {-1, "v1a"}, {0x40000001, "v0a"}, {0x40000002, "v1a"}};
  for (const Case& c : cases) {
    char out[64];
    FormatVoiceCommand(out, sizeof out, "a", c.loop);
    EXPECT_STREQ(out, c.command) << c.loop;
  }
}

}  // namespace
}  // namespace quenor

namespace quenor {
namespace {

TEST(AudioRegistration, EveryAudioKeyButTheMoviesHasItsHandlerAndNoneIsRefused) {
  ClearSyscallRegistrations();
  RegisterAudioSyscalls();
  EXPECT_EQ(CountRefusedRegistrations(), 0u);
  size_t count = 0, audio = 0;
  const TSyscallKeyEntry* table = GetSyscallKeyTable(&count);
  for (size_t i = 0; i < count; ++i) {
    if (table[i].subsystem != 4 || std::string(table[i].name).rfind("movie_", 0) == 0) continue;
    ++audio;
    EXPECT_TRUE(LookupSyscall(table[i].key, nullptr, nullptr)) << table[i].name;
  }
  EXPECT_EQ(audio, 91u);
  ClearSyscallRegistrations();
  ResetDispatcherServices();
}

}  // namespace
}  // namespace quenor
