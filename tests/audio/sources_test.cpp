// Sound sources: the WAV header table (good and lying files), MS ADPCM against libsndfile on
// files that sox and ffmpeg encoded, Ogg Vorbis against libvorbisfile, and Ogg passes.
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include "audio_test_util.h"

namespace quenor {
namespace {
using namespace audiotest;

// The fill is 0x11 because HeaderTable looks for that byte at the reported data offset, so an
// offset past the chunk's end or inside a header shows up.
std::vector<u8> Data(size_t n) { return std::vector<u8>(n, 0x11); }

// One row of the header table. Rows with result 1 leave the remaining fields at their defaults,
// since HeaderTable stops comparing once a file is refused as expected.
struct WavCase {
  const char* what;
  std::vector<u8> file;
  int result;  // OpenWavFile: 0 opens, 1 refused
  u32 data_size = 0;
  u32 chunk_in = 0, chunk_out = 0;
  u16 out_bits = 16, out_channels = 0;
};

// Builds good headers first, then spoils one property per variant, so a refusal can be put down to
// that property. The good rows expect data_size cut to whole blocks and chunk_in to be a multiple
// of the block size.
std::vector<WavCase> WavCases() {
  Fmt stereo16;
  Fmt mono16;
  mono16.channels = 1;
  mono16.rate = 22050;
  Fmt mono8;
  mono8.channels = 1;
  mono8.bits = 8;
  mono8.rate = 11025;
  Fmt stereo8;
  stereo8.bits = 8;
  Fmt zero_bps = stereo16;
  zero_bps.bytes_per_second = 1;  // lies: the output format is computed, not copied
  Fmt float32;
  float32.tag = 3;
  float32.bits = 32;
  Fmt align0 = stereo16;
  align0.block_align = 1;  // patched to 0 below
  Fmt align3 = stereo16;
  align3.block_align = 3;
  Fmt three = stereo16;
  three.channels = 3;
  Fmt adpcm;
  adpcm.tag = 2;
  adpcm.bits = 4;
  adpcm.channels = 1;
  adpcm.rate = 22050;
  adpcm.block_align = 256;
  Fmt adpcm_ok = adpcm;
  // A mono block of 256 bytes has a 7-byte header that already carries two samples, and two
  // samples in every later byte: 2 + (256 - 7) x 2 = 500.
  adpcm_ok.extra = AdpcmExtra(500, 7, 7);
  Fmt adpcm0 = adpcm_ok;
  adpcm0.channels = 0;
  Fmt adpcm_coefs = adpcm;
  adpcm_coefs.extra = AdpcmExtra(500, 9, 7);  // counts nine pairs, holds seven
  Fmt adpcm_spb = adpcm;
  adpcm_spb.extra = AdpcmExtra(600, 7, 7);  // a 256-byte mono block holds 500
  Fmt adpcm_short = adpcm;
  // The last two bytes are 244 + 1 x 256 = 500, so the samples per block are right and only the
  // coefficients are absent.
  adpcm_short.extra = {2, 0, 244, 1};  // ends before the coefficient count

  std::vector<u8> align0_fmt = FmtBody(align0);
  // Byte 12 is the low half of the little-endian block align. The value was set to 1, so its high
  // byte is already 0 and clearing this one makes the field 0.
  align0_fmt[12] = 0;

  std::vector<WavCase> v;
  v.push_back({"PCM 16-bit stereo", Riff({Chunk("fmt ", FmtBody(stereo16)), Chunk("data", Data(4000))}), 0, 4000, 35280, 35280, 16, 2});
  // With 2-byte frames the odd last byte is dropped, 4001 to 4000. The 8-bit stereo row below
  // loses a byte the same way, 1001 to 1000, while 8-bit mono keeps all 999.
  v.push_back({"PCM 16-bit mono", Riff({Chunk("fmt ", FmtBody(mono16)), Chunk("data", Data(4001))}), 0, 4000, 35280, 35280, 16, 1});
  v.push_back({"PCM 8-bit mono", Riff({Chunk("fmt ", FmtBody(mono8)), Chunk("data", Data(999))}), 0, 999, 35280, 35280, 8, 1});
  v.push_back({"PCM 8-bit stereo", Riff({Chunk("fmt ", FmtBody(stereo8)), Chunk("data", Data(1001))}), 0, 1000, 35280, 35280, 8, 2});
  // The next chunk header starts right after the three bytes. A reader that rounded the length up
  // to 4 would begin one byte inside that header and never see "data".
  v.push_back({"odd LIST chunk before data, no pad byte",
               Riff({Chunk("fmt ", FmtBody(stereo16)), Chunk("LIST", {'a', 'b', 'c'}), Chunk("data", Data(400))}), 0, 400,
               35280, 35280, 16, 2});
  v.push_back({"a lying bytes-per-second field", Riff({Chunk("fmt ", FmtBody(zero_bps)), Chunk("data", Data(40))}), 0, 40,
               35280, 35280, 16, 2});
  // The third argument of Chunk is the length claimed in the header. The size is first held to the
  // 402 bytes present, then cut to whole 4-byte frames: 400.
  v.push_back({"data claiming more than the file holds", Riff({Chunk("fmt ", FmtBody(stereo16)), Chunk("data", Data(402), 1 << 30)}),
               0, 400, 35280, 35280, 16, 2});
  // The output is 16-bit although the source has 32 bits. A quarter of 35280 is 8820, and the
  // largest multiple of the 8-byte source frame within it is 1102 x 8 = 8816.
  v.push_back({"tag 3 opens (and plays silence)", Riff({Chunk("fmt ", FmtBody(float32)), Chunk("data", Data(800))}), 0, 800,
               8816, 4 * 8816, 16, 2});
  // Only whole 256-byte blocks count: 1000 bytes hold three, so 768. The chunk is 34 x 256 = 8704
  // bytes, and its output is sized at four bytes for each input byte.
  v.push_back({"MS ADPCM", Riff({Chunk("fmt ", FmtBody(adpcm_ok)), Chunk("data", Data(1000))}), 0, 768, 8704, 4 * 8704, 16, 1});
  v.push_back({"data before fmt", Riff({Chunk("data", Data(400)), Chunk("fmt ", FmtBody(stereo16))}), 1});
  v.push_back({"no data chunk", Riff({Chunk("fmt ", FmtBody(stereo16))}), 1});
  v.push_back({"block align 0", Riff({Chunk("fmt ", align0_fmt), Chunk("data", Data(400))}), 1});
  v.push_back({"PCM block align unlike its channels and bits", Riff({Chunk("fmt ", FmtBody(align3)), Chunk("data", Data(400))}), 1});
  v.push_back({"three channels", Riff({Chunk("fmt ", FmtBody(three)), Chunk("data", Data(600))}), 1});
  std::vector<u8> short_fmt = FmtBody(stereo16);
  // Fourteen bytes end just before the bits-per-sample field, which occupies bytes 14 and 15.
  short_fmt.resize(14);
  v.push_back({"short fmt chunk", Riff({Chunk("fmt ", short_fmt), Chunk("data", Data(400))}), 1});
  v.push_back({"oversized fmt chunk", Riff({Chunk("fmt ", [&] {
                                              auto b = FmtBody(stereo16);
                                              b.resize(5000);
                                              return b;
                                            }()),
                                            Chunk("data", Data(400))}),
               1});
  v.push_back({"fmt chunk reaching past the file", Riff({Chunk("fmt ", FmtBody(stereo16), 64)}), 1});
  // The claimed length is only 15 below the largest signed 32-bit value, so adding it to the
  // current position would overflow that type. The skip has to be refused, not wrapped back into
  // the file.
  v.push_back({"chunk skip past the file", Riff({Chunk("fmt ", FmtBody(stereo16)), Chunk("junk", Data(8), 0x7FFFFFF0)}), 1});
  v.push_back({"MS ADPCM with 0 channels", Riff({Chunk("fmt ", FmtBody(adpcm0)), Chunk("data", Data(1000))}), 1});
  v.push_back({"MS ADPCM counting more coefficients than it holds", Riff({Chunk("fmt ", FmtBody(adpcm_coefs)), Chunk("data", Data(1000))}), 1});
  v.push_back({"MS ADPCM samples per block the block cannot hold", Riff({Chunk("fmt ", FmtBody(adpcm_spb)), Chunk("data", Data(1000))}), 1});
  v.push_back({"MS ADPCM fmt without its extension", Riff({Chunk("fmt ", FmtBody(adpcm_short)), Chunk("data", Data(1000))}), 1});
  // Two bytes are fewer than the RIFF tag itself, so the reader must cope with a file that ends
  // inside its first field.
  v.push_back({"not RIFF at all", std::vector<u8>{'R', 'I'}, 1});
  return v;
}

class WavOpen : public AudioTest {};

// Writes each file under its own numbered name, opens it and compares the result with the row. A
// wrong result ends the whole table, because the fields of info mean nothing after it; the trace
// names the row.
TEST_F(WavOpen, HeaderTable) {
  int n = 0;
  for (const WavCase& c : WavCases()) {
    SCOPED_TRACE(c.what);
    const std::string name = "case" + std::to_string(n++) + ".wav";
    AddFile(name, c.file);
    TWavInfo info;
    ASSERT_EQ(OpenWavFile(name.c_str(), &info), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(info.data_size, c.data_size);
    EXPECT_EQ(info.chunk_in, c.chunk_in);
    EXPECT_EQ(info.chunk_out, c.chunk_out);
    EXPECT_EQ(info.output.bits, c.out_bits);
    EXPECT_EQ(info.output.channels, c.out_channels);
    EXPECT_EQ(info.output.block_align, c.out_channels * c.out_bits / 8);
    // Checks the rate against the output's own block align. In the row whose header claims 1 byte
    // per second, a copied field would fail here.
    EXPECT_EQ(info.output.bytes_per_second, info.output.rate * info.output.block_align);
    // The data offset points at the data chunk's first byte (0x11 in every case).
    const std::vector<u8> bytes = ReadBytes(info.path);
    // Must stay fatal: the next check indexes the file with this offset.
    ASSERT_LT(info.data_offset, bytes.size());
    EXPECT_EQ(bytes[info.data_offset], 0x11);
    // A chunk header is a 4-byte tag and a 4-byte length, so the tag starts 8 bytes before the
    // data. The byte check alone could not tell the first 0x11 from a later one.
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(info.data_offset) - 8, bytes.begin() + static_cast<long>(info.data_offset) - 4), "data");
  }
}

TEST_F(WavOpen, NamesWithoutTheExtensionAreNotWavAndMissingFilesFailWithoutABox) {
  AddFile("tone.wav", ConstantWav(2, 44100, 10, 1));
  TWavInfo info;
  // There is no tone.ogg either, yet the answer is -1 and not 1: the extension is judged before
  // the file is looked for.
  EXPECT_EQ(OpenWavFile("tone.ogg", &info), -1);
  // The file was added in lower case, so the lookup ignores case.
  EXPECT_EQ(OpenWavFile("TONE.WAV", &info), 0);
  EXPECT_EQ(OpenWavFile("missing.wav", &info), 1);
  EXPECT_TRUE(boxes_.Records().empty());
}

// Every frame of an MS ADPCM file as libsndfile decodes it.
std::vector<i16> DecodeWithSndfile(const std::string& path, int* channels) {
  // libsndfile requires the format field to be zero when a file is opened for reading, hence the
  // zeroed struct.
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  // A fatal assertion cannot be used in a function that returns a value. On failure the result is
  // empty and *channels is left alone, so the caller's 0 fails its channel check.
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  if (!f) return {};
  std::vector<i16> out(static_cast<size_t>(info.frames) * info.channels);
  const sf_count_t got = sf_readf_short(f, out.data(), info.frames);
  // The read returns frames, which may be fewer than the header promised; the unread tail would
  // otherwise be compared as zeros.
  out.resize(static_cast<size_t>(got) * info.channels);
  *channels = info.channels;
  sf_close(f);
  return out;
}

class AdpcmReference : public AudioTest, public ::testing::WithParamInterface<const char*> {};

// Decodes the data in one call and compares it sample by sample with the reference, then decodes
// it again in stream-sized pieces and expects identical bytes.
TEST_P(AdpcmReference, DecodesBitExactlyAsLibsndfile) {
  AddFixture("voice.wav", GetParam());
  TWavInfo info;
  ASSERT_EQ(OpenWavFile("voice.wav", &info), 0);
  ASSERT_EQ(info.source.tag, kWaveTagMsAdpcm);
  const std::vector<u8> file = ReadBytes(info.path);
  // Four times the input is enough: a data byte holds two 4-bit codes, each becoming a 16-bit
  // sample, and a block header yields less than that per byte.
  std::vector<u8> pcm(4 * info.data_size);
  const u32 bytes = DecodeMsAdpcm(info.source, file.data() + info.data_offset, info.data_size, pcm.data());
  const u32 blocks = info.data_size / info.source.block_align;
  ASSERT_EQ(bytes, blocks * info.source.samples_per_block * 2u * info.source.channels);
  int channels = 0;
  const std::vector<i16> ref = DecodeWithSndfile(info.path, &channels);
  ASSERT_EQ(channels, info.source.channels);
  // libsndfile stops at the sample count of the fact chunk, inside the last block.
  ASSERT_GT(ref.size(), (blocks - 1) * info.source.samples_per_block * channels);
  // Also keeps the loop below inside the decoded bytes, since each reference sample reads two of
  // them.
  ASSERT_LE(ref.size() * 2, bytes);
  for (size_t i = 0; i < ref.size(); ++i) {
    const i16 ours = static_cast<i16>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
    ASSERT_EQ(ours, ref[i]) << "sample " << i;
  }
  // Decoded in the stream's chunks (whole blocks) it gives the same bytes.
  std::vector<u8> chunked;
  // Splitting works because each block carries its own predictor, delta and first two samples, so
  // nothing passes from one block to the next. That holds only while chunk_in is a multiple of the
  // block align.
  for (u32 at = 0; at < info.data_size; at += info.chunk_in) {
    const u32 n = std::min(info.chunk_in, info.data_size - at);
    std::vector<u8> out(4 * n);
    out.resize(DecodeMsAdpcm(info.source, file.data() + info.data_offset + at, n, out.data()));
    chunked.insert(chunked.end(), out.begin(), out.end());
  }
  EXPECT_TRUE(std::equal(chunked.begin(), chunked.end(), pcm.begin()));
  EXPECT_EQ(chunked.size(), bytes);
}

INSTANTIATE_TEST_SUITE_P(EncodedBySoxAndFfmpeg, AdpcmReference,
                         ::testing::Values("adpcm-sox-stereo.wav", "adpcm-sox-mono.wav", "adpcm-ffmpeg-stereo.wav",
                                           "adpcm-ffmpeg-mono.wav"));

// Decodes one hand-made block whose results can be worked out on paper, then the same block cut
// short and with a bad predictor.
TEST(Adpcm, StereoBlocksBeginWithSampleTwoThenSampleOneAndBadPredictorsFail) {
  TWaveFormat f;
  f.tag = kWaveTagMsAdpcm;
  f.channels = 2;
  f.block_align = 16;
  // Two of the four frames come from the 14-byte stereo header and two from the two code bytes
  // after it, which makes the 16-byte block.
  f.samples_per_block = 4;
  f.coefficients = {256, 0, 512, -256};
  // Header: predictors 0 and 1, deltas 16 and 32, sample 1 (100, -100), sample 2 (50, -50).
  std::vector<u8> block;
  block.push_back(0);
  block.push_back(1);
  Put16(block, 16);
  Put16(block, 32);
  Put16(block, 100);
  Put16(block, static_cast<u16>(-100));
  Put16(block, 50);
  Put16(block, static_cast<u16>(-50));
  // The high nibble belongs to the left channel. Nibbles are signed 4-bit numbers, so F is -1.
  block.push_back(0x1F);  // left nibble 1, right nibble -1
  block.push_back(0x70);  // left 7, right 0
  std::vector<u8> out(4 * block.size());
  ASSERT_EQ(DecodeMsAdpcm(f, block.data(), static_cast<u32>(block.size()), out.data()), 4u * 2 * 2);
  auto at = [&](int i) { return static_cast<i16>(out[2 * i] | (out[2 * i + 1] << 8)); };
  // The header stores the newer sample first, but playback needs the older one first, so the 50
  // and -50 written last come out before 100 and -100.
  EXPECT_EQ(at(0), 50);
  EXPECT_EQ(at(1), -50);
  EXPECT_EQ(at(2), 100);
  EXPECT_EQ(at(3), -100);
  // left: (100 x 256) >> 8 + 1 x 16 = 116; right: (-100 x 512 + -50 x -256) >> 8 - 32 = -182.
  EXPECT_EQ(at(4), 116);
  EXPECT_EQ(at(5), -182);
  // left delta (230 x 16) >> 8 = 14 -> 16: 116 + 7 x 16 = 228; right delta (230 x 32) >> 8 = 28:
  // (-182 x 512 + -100 x -256) >> 8 = -264 (the shift floors) + 0.
  EXPECT_EQ(at(6), 228);
  EXPECT_EQ(at(7), -264);
  // A frame cut off by the end of the input is not counted.
  EXPECT_EQ(DecodeMsAdpcm(f, block.data(), 15, out.data()), 3u * 2 * 2);
  // Valid predictor indexes are 0 and 1 here. A bad index yields no bytes at all, not even the
  // header's samples.
  block[1] = 2;  // predictor 2 of a format with two pairs
  EXPECT_EQ(DecodeMsAdpcm(f, block.data(), static_cast<u32>(block.size()), out.data()), 0u);
}

// The scale is 32767, followed by truncation toward zero and clamping: 0.5 gives 16383.5 and so
// 16383, and -1.0 gives -32767. Only values below -1.0, such as -1.0001 (about -32770), reach
// -32768.
TEST(OggSample, FloatsBecomeSamplesByTruncationWithTheEdgesOfTheRule) {
  struct Case {
    float in;
    i16 out;
  } cases[] = {{0.0f, 0},        {1.0f, 32767},   {1.5f, 32767},       {-1.0f, -32767}, {-1.0001f, -32768},
               {-2.0f, -32768},  {0.5f, 16383},   {-0.5f, -16383},     {0.99999f, 32766}, {1e-5f, 0}};
  for (const Case& c : cases) EXPECT_EQ(OggFloatToSample(c.in), c.out) << c.in;
}

// Bit 0x40000000 marks a counted loop, with the count in the bits below. 0x40000003 steps to
// 0x40000002, 0x40000001 and then plain 0; words without the bit come back unchanged.
TEST(LoopWord, CountedLoopsCountDownAndOthersStay) {
  struct Case {
    i32 in, out;
  } cases[] = {{0, 0}, {1, 1}, {5, 5}, {0x40000001, 0}, {0x40000002, 0x40000001}, {0x40000003, 0x40000002}, {0x3FFFFFFF, 0x3FFFFFFF}};
  for (const Case& c : cases) EXPECT_EQ(CountDownLoop(c.in), c.out) << std::hex << c.in;
}

// Every sample of an Ogg Vorbis file as libvorbisfile decodes it, with our float rule.
std::vector<u8> DecodeWithVorbisfile(const std::filesystem::path& path, int* channels) {
  OggVorbis_File vf;
  EXPECT_EQ(ov_fopen(path.c_str(), &vf), 0);
  *channels = ov_info(&vf, -1)->channels;
  std::vector<u8> out;
  int section = 0;
  for (;;) {
    float** pcm = nullptr;
    // n counts samples per channel, and the samples arrive as one array per channel, so the loops
    // below interleave them. Both the end of the file (0) and an error (negative) stop the
    // decoding.
    const long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n <= 0) break;
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < *channels; ++c) Put16(out, static_cast<u16>(OggFloatToSample(pcm[c][i])));
  }
  // Also closes the file that ov_fopen opened.
  ov_clear(&vf);
  return out;
}

// Decodes until the source has finished (or `most` bytes), in stream chunks.
std::vector<u8> DecodeAll(TOggDecoder* d, size_t most) {
  // The limit is needed for endless loops, whose source never finishes. It is tested between
  // chunks, so the result can run past it by part of a chunk.
  std::vector<u8> all;
  while (all.size() < most && IsOggFinished(d) != 1) {
    std::vector<u8> part;
    ReadOggPcm(d, kPcmChunkBytes, &part);
    EXPECT_LE(part.size(), 4u * kPcmChunkBytes);
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// The length test comes first so that the comparison cannot read beyond the end of hay.
bool Contains(const std::vector<u8>& hay, size_t at, const std::vector<u8>& needle) {
  return hay.size() >= at + needle.size() && std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<long>(at));
}

class OggSource : public AudioTest {};

TEST_F(OggSource, DecodesExactlyAsVorbisfileWithTheFloatRule) {
  for (const char* fixture : {"tone-a.ogg", "tone-mono.ogg"}) {
    SCOPED_TRACE(fixture);
    AddFixture("music.ogg", fixture);
    int channels = 0;
    const std::vector<u8> ref = DecodeWithVorbisfile(FixturePath(fixture), &channels);
    TOggDecoder* d = CreateOggDecoder("music.ogg", "", 0);
    ASSERT_NE(d, nullptr);
    TPcmFormat f;
    ASSERT_EQ(GetOggPcmFormat(d, &f), 0);
    EXPECT_EQ(f.channels, channels);
    EXPECT_EQ(f.block_align, 2 * channels);
    const std::vector<u8> ours = DecodeAll(d, 1 << 24);
    EXPECT_EQ(ours.size(), ref.size());
    // Compared as a bool so that a mismatch does not print both whole buffers; the size check
    // above reports the lengths.
    EXPECT_TRUE(ours == ref);
    EXPECT_EQ(IsOggPassEnded(d), 1);
    // Once finished, a read is silence of the size asked.
    std::vector<u8> after;
    ReadOggPcm(d, 1000, &after);
    EXPECT_EQ(after, std::vector<u8>(1000, 0));
    FreeOggDecoder(d);
  }
}

// Three decoders share the same pair of files and differ only in the loop word: endless, none and
// counted. The expected output is assembled from separate reference decodes.
TEST_F(OggSource, PairsPlayTheFirstFileOnceThenRepeatTheSecondWhileTheLoopAllows) {
  AddFixture("a.ogg", "tone-a.ogg");
  AddFixture("b.ogg", "tone-b.ogg");
  int ch = 0;
  const std::vector<u8> a = DecodeWithVorbisfile(FixturePath("tone-a.ogg"), &ch);
  const std::vector<u8> b = DecodeWithVorbisfile(FixturePath("tone-b.ogg"), &ch);
  {
    TOggDecoder* d = CreateOggDecoder("a.ogg", "b.ogg", 1);
    ASSERT_NE(d, nullptr);
    // Room for three passes of the second file proves that it repeats, while the byte limit ends
    // the endless loop.
    const std::vector<u8> out = DecodeAll(d, a.size() + 3 * b.size());
    EXPECT_TRUE(Contains(out, 0, a));
    EXPECT_TRUE(Contains(out, a.size(), b));
    EXPECT_TRUE(Contains(out, a.size() + b.size(), b));
    EXPECT_EQ(IsOggFinished(d), 0);
    EXPECT_EQ(GetOggCurrentFile(d), "b.ogg");
    FreeOggDecoder(d);
  }
  {
    TOggDecoder* d = CreateOggDecoder("a.ogg", "b.ogg", 0);
    const std::vector<u8> out = DecodeAll(d, 1 << 24);
    EXPECT_TRUE(out == a);  // the second file never plays
    FreeOggDecoder(d);
  }
  {
    TOggDecoder* d = CreateOggDecoder("a.ogg", "b.ogg", 0x40000003);  // three passes in all
    const std::vector<u8> out = DecodeAll(d, 1 << 24);
    // The first file uses up one of the three counted passes, which leaves two for the second: a +
    // 2b.
    EXPECT_EQ(out.size(), a.size() + 2 * b.size());
    EXPECT_TRUE(Contains(out, a.size() + b.size(), b));
    FreeOggDecoder(d);
  }
}

// Loop word 1 would repeat b.ogg for ever, but the queued file takes over after a single pass of
// it. The total is therefore a + b + m, and the queued loop word 0 then ends the source.
TEST_F(OggSource, AQueuedPairWaitsForTheSecondFileToPlayOnePass) {
  AddFixture("a.ogg", "tone-a.ogg");
  AddFixture("b.ogg", "tone-b.ogg");
  AddFixture("m.ogg", "tone-mono.ogg");
  AddFixture("m2.ogg", "tone-mono.ogg");
  int ch = 0;
  const std::vector<u8> a = DecodeWithVorbisfile(FixturePath("tone-a.ogg"), &ch);
  const std::vector<u8> b = DecodeWithVorbisfile(FixturePath("tone-b.ogg"), &ch);
  const std::vector<u8> m = DecodeWithVorbisfile(FixturePath("tone-mono.ogg"), &ch);
  TOggDecoder* d = CreateOggDecoder("a.ogg", "b.ogg", 1);
  // Queued before anything is decoded, so both files of the first pair are still to come. The
  // capital M relies on the lookup ignoring case.
  QueueOggNext(d, "M.ogg", "", 0);
  EXPECT_EQ(IsOggPassEnded(d), 0);
  const std::vector<u8> out = DecodeAll(d, 1 << 24);
  ASSERT_EQ(out.size(), a.size() + b.size() + m.size());
  EXPECT_TRUE(Contains(out, a.size(), b));
  EXPECT_TRUE(Contains(out, a.size() + b.size(), m));  // the queued file still plays its pass
  EXPECT_EQ(IsOggFinished(d), 1);
  FreeOggDecoder(d);
}

TEST_F(OggSource, FilesThatAreNotOggVorbisAreRefused) {
  AddFile("bad.ogg", std::vector<u8>(5000, 'x'));
  // Carries the right Ogg page signature and then ends, so matching the first four bytes is not
  // enough to be accepted.
  AddFile("short.ogg", std::vector<u8>{'O', 'g', 'g', 'S'});
  auto truncated = ReadBytes(FixturePath("tone-a.ogg"));
  truncated.resize(200);  // the setup headers are cut off
  AddFile("cut.ogg", truncated);
  for (const char* name : {"bad.ogg", "short.ogg", "cut.ogg", "missing.ogg"}) EXPECT_EQ(CreateOggDecoder(name, "", 0), nullptr) << name;
  // Refusal is reported only through the null result, with no message box from the decoder.
  EXPECT_TRUE(boxes_.Records().empty());
}

}  // namespace
}  // namespace quenor
