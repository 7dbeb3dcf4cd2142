; The demo game: a title over its music, a scene of a background with three characters seen
; partly through, a two-page message in a window, a choice between two buttons taken with a
; click and answered, and a mahjong hand checked and scored; then it waits until the window is closed.
; The pictures are pasted onto the screen page and the text written over them. What the
; player chose and the hand's score are kept in the game's settings (DemoChoice, DemoScore),
; and each step leaves a line in the debug log of the development mode.
.entry main
.lines 80
.func init init_body
.func text text_body
.func paste paste_body
.func scene scene_body
.func on_choice on_choice

init_body:
  line 2
  push.i 0
  ret

; text (x, y, string): the string drawn at x, y of the screen page.
text_body:
  args i i s
  line 4
  load.i _-3
  load.i _-2
  load.i @screen
  sys.d fontout_locate 3
  load.s _-4
  sys.d fontout 1
  push.i 0
  ret

; paste (picture): a picture file shown over the whole screen page, its mask letting the
; screen through.
paste_body:
  args s
  line 6
  load.s _-2
  sys sprite_create_file 1
  st.set.i.d @picture
  push.i 0
  push.i 0
  load.i @screen
  load.i @picture
  sys.d sprite_paste 4
  load.i @picture
  sys.d sprite_release 1
  push.i 0
  ret

; scene (name, line 1, line 2): the background, the three characters and the message window
; with the speaker's name and two lines of text.
scene_body:
  args s s s
  line 8
  push.s "bg"
  call.d paste 1
  push.s "chara1"
  call.d paste 1
  push.s "chara2"
  call.d paste 1
  push.s "chara3"
  call.d paste 1
  push.s "msgwin"
  call.d paste 1
  load.s _-2
  push.i 432
  push.i 64
  call.d text 3
  load.s _-3
  push.i 476
  push.i 84
  call.d text 3
  load.s _-4
  push.i 520
  push.i 84
  call.d text 3
  push.i 0
  ret

; The click on a choice button: its id (1 or 2) is the choice.
on_choice:
  args i i i i i
  load.i _-2
  st.set.i.d @choice
  push.i 0
  ret

main:
  line 10
  sys get_frontbuffer 0
  st.set.i.d @screen
  push.s "title_loop"
  push.s "title"
  sys.d music_with_loop 2
  push.i 26
  push.s "ＭＳ ゴシック"
  sys.d fontout_font 2
  push.i 0
  push.i 16777215
  sys.d fontout_color 2

  ; The title.
  line 12
  push.s "title"
  call.d paste 1
  push.s "クエノール　デモ"
  push.i 250
  push.i 290
  call.d text 3
  push.s "クリックで始まります"
  push.i 420
  push.i 270
  call.d text 3
  line 14
  sys.d wait_input 0
  push.s "click"
  sys.d sound 1
  push.s "タイトル"
  sys.d debug_log 1

  ; The scene and its two-page message.
  line 20
  push.s "ここでは絵と文字と選択肢をお見せします。"
  push.s "ようこそ、クエノールのデモへ。"
  push.s "【アキ】"
  call.d scene 3
  line 22
  sys.d wait_input 0
  push.s "click"
  sys.d sound 1
  push.s "どちらへ行くか、選んでください。"
  push.s "二ページ目です。次は選択肢です。"
  push.s "【アキ】"
  call.d scene 3
  line 24
  sys.d wait_input 0
  push.s "click"
  sys.d sound 1
  push.s "文章"
  sys.d debug_log 1

  ; The choice: two buttons, each a hotspot whose click names it.
  line 30
  push.s "choice"
  call.d paste 1
  push.s "右の道へ行く"
  push.i 196
  push.i 320
  call.d text 3
  push.s "左の道へ行く"
  push.i 296
  push.i 320
  call.d text 3
  push.i 0
  st.set.i.d @choice
  push.i 0
  push.i 2656388747
  push.i 0
  push.i 0
  push.i 60
  push.i 300
  push.i 180
  push.i 250
  push.i 1
  sys.d hotspot_add 9
  push.i 0
  push.i 2656388747
  push.i 0
  push.i 0
  push.i 60
  push.i 300
  push.i 280
  push.i 250
  push.i 2
  sys.d hotspot_add 9
choose:
  line 32
  sys.d hotspot_poll 0
  push.i 16
  sys.d wait 1
  load.i @choice
  jf choose
  sys.d hotspot_clear 0
  push.s "click"
  sys.d sound 1
  load.i @choice
  push.s "DemoChoice"
  sys.d reg_write_int 2
  load.i @choice
  push.s "選択"
  sys.d debug_log 2
  push.s "では、行きましょう。"
  load.i @choice
  push.i 1
  eq.i
  jf went_left
  push.s "右の道を選びましたね。"
  jmp chosen
went_left:
  push.s "左の道を選びましたね。"
chosen:
  push.s "【アキ】"
  call.d scene 3
  line 34
  sys.d wait_input 0
  push.s "click"
  sys.d sound 1

  ; The mahjong hand check and its score.
  line 40
  push.s "mahjong"
  sys object_call 1
  st.set.i.d @score
  load.i @score
  push.s "DemoScore"
  sys.d reg_write_int 2
  push.s "平和の手で、"
  load.i @score
  push.i 100
  mul.i
  sys int_to_string 1
  add.s
  push.s "点です。"
  add.s
  push.s "麻雀の手を調べました。"
  push.s "【アキ】"
  call.d scene 3
  push.s "終わり"
  sys.d debug_log 1

forever:
  line 50
  push.i -1
  sys.d wait 1
  jmp forever
