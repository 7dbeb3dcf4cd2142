; The demo game: a title over its music; a scene where three characters slide in and fade in
; over a background, each seen through by its own amount; a two-page message with a speaker
; name, laid out by the message text with its line-breaking rules; a choice between two
; buttons taken with a click and answered; a mahjong hand checked and scored; then it waits
; until the window is closed. Save points stand before the scene and before each page of the
; message: F2 (or セーブ in the menu) saves through the slot dialog and F3 (ロード) loads a save
; back; a load at a page builds the scene again at once and shows that page. What the player
; chose and the hand's score are kept in the
; game's settings (DemoChoice, DemoScore), and each step leaves a line in the debug log of the
; development mode.
.entry main
.lines 80
.func init init_body
.func text text_body
.func sprite sprite_body
.func window window_body
.func on_name on_name
.func on_click_wait on_click_wait
.func on_new_page on_new_page
.func on_choice on_choice
.func on_save on_save
.func on_load on_load
.func fonts fonts_body
.func scene scene_body

; "$init@GLOBAL": the message events that stay for the whole game.
init_body:
  line 2
  push.i 1364062933
  push.i 1151663986
  sys.d event_hook 2
  push.i 199586337
  push.i 550391901
  sys.d event_hook 2
  push.i 3544398532
  push.i 2478017035
  sys.d event_hook 2
  ; The save and load screens (F2, F3).
  push.i 448440245
  push.i 2095538537
  sys.d event_hook 2
  push.i 1031178285
  push.i 2867864096
  sys.d event_hook 2
  push.i 0
  ret

; text (page, x, y, string): the string drawn at x, y of a page.
text_body:
  args i i i s
  line 4
  load.i _-4
  load.i _-3
  load.i _-2
  sys.d fontout_locate 3
  load.s _-5
  sys.d fontout 1
  push.i 0
  ret

; sprite (picture, x, y): a sprite of a picture file placed at x, y.
sprite_body:
  args s i i
  line 6
  load.s _-2
  sys sprite_create_file 1
  st.set.i.d @made
  load.i _-4
  load.i _-3
  load.i @made
  sys.d sprite_move 3
  load.i @made
  ret

; window (): a fresh message window over everything, its page the message console.
window_body:
  args
  line 8
  load.i @win
  jf no_old_window
  load.i @win
  sys.d sprite_release 1
no_old_window:
  push.i 420
  push.i 40
  push.s "msgwin"
  call sprite 3
  st.set.i.d @win
  load.i @win
  sys ps_sprite_get_page 1
  st.set.i.d @wpage
  push.i 100
  push.i 624
  push.i 52
  push.i 48
  load.i @wpage
  sys.d console_set 5
  push.i 0
  ret

; The speaker's name, shown in the window's top left corner.
on_name:
  args s
  line 10
  push.s "【"
  load.s _-2
  add.s
  push.s "】"
  add.s
  push.i 12
  push.i 24
  load.i @wpage
  call.d text 4
  push.i 0
  ret

; A click pause of the message: wait for the click, which clicks. While the player skips (Ctrl
; or Shift held, the skip modes of the menu and F7, F8) the pause passes at once and quietly;
; in auto play (F6) it passes by itself once the player's auto wait has gone by, unless a click
; or a key ends auto play first. It has no line of its own: the pause stands on the line of
; its message, which is what read skip judges.
on_click_wait:
  args
  sys skip_test 0
  jt pause_passed
  sys auto_mode_state 0
  jf pause_click
  sys get_time 0
  st.set.i.d @paused
pause_auto:
  push.i 16
  sys.d wait 1
  sys auto_mode_state 0
  jf pause_click
  sys get_time 0
  load.i @paused
  sub.i
  sys auto_speed_get 0
  lt.i
  jt pause_auto
  jmp pause_passed
pause_click:
  sys.d wait_input 0
  push.s "click"
  sys.d sound 1
pause_passed:
  push.i 0
  ret

; A new page of the message: a fresh window.
on_new_page:
  args
  line 14
  call.d window 0
  push.i 0
  ret

; The click on a choice button: its id (1 or 2) is the choice.
on_choice:
  args i i i i i
  load.i _-2
  st.set.i.d @choice
  push.i 0
  ret

; The save screen: the slot dialog in save mode, then the save into the chosen slot.
on_save:
  args
  line 16
  push.i 0
  push.i 0
  sys loadsave_dialog 2
  st.set.i.d @slot
  load.i @slot
  push.i 0
  lt.i
  jt no_save
  load.i @slot
  sys.d save_write 1
no_save:
  push.i 0
  ret

; The load screen: the slot dialog in load mode, then the load of the chosen slot.
on_load:
  args
  line 18
  push.i 0
  push.i 1
  sys loadsave_dialog 2
  st.set.i.d @slot
  load.i @slot
  push.i 0
  lt.i
  jt no_load
  load.i @slot
  sys.d save_load 1
no_load:
  push.i 0
  ret

; The font of the texts drawn into pages: 24 pixels, white with a black shadow. A load resets
; it, so the scene sets it again after its save point.
fonts_body:
  args
  line 19
  push.i 24
  push.s "ＭＳ ゴシック"
  sys.d fontout_font 2
  push.i 0
  push.i 16777215
  sys.d fontout_color 2
  push.i 0
  ret

; The scene as it stands once the characters have arrived, built at once when a load brought
; the game to a page of the message (the load took every sprite away). Nothing when it stands.
scene_body:
  args
  line 19
  load.i @c3
  sys sprite_exists 1
  jt scene_stands
  push.i 0
  st.set.i.d @win
  push.i 0
  push.i 0
  push.s "bg"
  call.d sprite 3
  push.i 170
  push.i 110
  push.s "chara1"
  call sprite 3
  st.set.i.d @c1
  push.i 130
  push.i 310
  push.s "chara2"
  call sprite 3
  st.set.i.d @c2
  push.i 170
  push.i 510
  push.s "chara3"
  call sprite 3
  st.set.i.d @c3
scene_stands:
  push.i 0
  ret

main:
  line 20
  sys.d save_enable 0
  sys.d save_point_enable 0
  push.s "title_loop"
  push.s "title"
  sys.d music_with_loop 2
  call.d fonts 0
  push.i 0
  st.set.i.d @win
  push.i 24
  push.i 12
  push.i 34
  push.s "ＭＳ ゴシック"
  push.i 0
  cmd "f"

  ; The title.
  line 22
  push.i 0
  push.i 0
  push.s "title"
  call sprite 3
  st.set.i.d @title
  load.i @title
  sys ps_sprite_get_page 1
  st.set.i.d @page
  push.s "クエノール　デモ"
  push.i 250
  push.i 304
  load.i @page
  call.d text 4
  push.s "クリックで始まります"
  push.i 420
  push.i 280
  load.i @page
  call.d text 4
  line 24
  sys.d wait_input 0
  push.s "click"
  sys.d sound 1
  push.s "タイトル"
  sys.d debug_log 1
  load.i @title
  sys.d sprite_release 1

  ; The scene: the characters slide in from below and fade in. A load resumes here.
  line 30
  push.s "アキの場面"
  sys.d save_point 1
  call.d fonts 0
  push.i 0
  push.i 0
  push.s "bg"
  call.d sprite 3
  push.i 220
  push.i 110
  push.s "chara1"
  call sprite 3
  st.set.i.d @c1
  push.i 220
  push.i 310
  push.s "chara2"
  call sprite 3
  st.set.i.d @c2
  push.i 220
  push.i 510
  push.s "chara3"
  call sprite 3
  st.set.i.d @c3
  push.i 255
  load.i @c1
  sys.d sprite_alfa_set 2
  push.i 255
  load.i @c2
  sys.d sprite_alfa_set 2
  push.i 255
  load.i @c3
  sys.d sprite_alfa_set 2
  push.i 1000
  push.i 170
  push.i 110
  load.i @c1
  sys.d sprite_move 4
  push.i 1000
  push.i 130
  push.i 310
  load.i @c2
  sys.d sprite_move 4
  push.i 1000
  push.i 170
  push.i 510
  load.i @c3
  sys.d sprite_move 4
  push.i 1000
  push.i 0
  load.i @c1
  sys.d sprite_alfa_set 3
  push.i 1000
  push.i 0
  load.i @c2
  sys.d sprite_alfa_set 3
  push.i 1000
  push.i 0
  load.i @c3
  sys.d sprite_alfa_set 3
  load.i @c3
  sys.d sprite_move_wait 1
  load.i @c3
  sys.d sprite_alfa_wait 1

  ; The message: two pages, each ended by a click, each after a save point. Each pause has a
  ; line of its own (the helpers that the text calls have lines too), the one that read skip
  ; judges there.
  line 32
  push.s "アキの場面　一ページ目"
  sys.d save_point 1
  call.d fonts 0
  call.d scene 0
  call.d window 0
  text "アキ「ようこそ、クエノールのデモへ。動く絵と文字を見てね。選択肢と麻雀の手もお見せします」"
  show
  line 33
  cmd "p"
  line 34
  push.s "アキの場面　二ページ目"
  sys.d save_point 1
  call.d fonts 0
  call.d scene 0
  sys.d text_new_page 0
  text "アキ「二ページ目です。次は選択肢です。どちらへ行くか、選んでください」"
  show
  line 35
  cmd "p"
  push.s "文章"
  sys.d debug_log 1

  ; The choice: two buttons, each a hotspot whose click names it.
  line 40
  push.i 180
  push.i 250
  push.s "choice1"
  call sprite 3
  st.set.i.d @b1
  push.i 280
  push.i 250
  push.s "choice2"
  call sprite 3
  st.set.i.d @b2
  push.s "右の道へ行く"
  push.i 16
  push.i 78
  load.i @b1
  sys ps_sprite_get_page 1
  call.d text 4
  push.s "左の道へ行く"
  push.i 16
  push.i 78
  load.i @b2
  sys ps_sprite_get_page 1
  call.d text 4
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
  line 42
  sys.d hotspot_poll 0
  push.i 16
  sys.d wait 1
  load.i @choice
  jf choose
  sys.d hotspot_clear 0
  push.s "click"
  sys.d sound 1
  load.i @b1
  sys.d sprite_release 1
  load.i @b2
  sys.d sprite_release 1
  load.i @choice
  push.s "DemoChoice"
  sys.d reg_write_int 2
  load.i @choice
  push.s "選択"
  sys.d debug_log 2
  sys.d text_new_page 0
  load.i @choice
  push.i 1
  eq.i
  jf went_left
  text "アキ「右の道を選びましたね。では、行きましょう」"
  show
  jmp chosen
went_left:
  text "アキ「左の道を選びましたね。では、行きましょう」"
  show
chosen:
  cmd "p"

  ; The mahjong hand check and its score.
  line 50
  push.s "mahjong"
  sys object_call 1
  st.set.i.d @score
  load.i @score
  push.s "DemoScore"
  sys.d reg_write_int 2
  sys.d text_new_page 0
  text "アキ「麻雀の手を調べました」"
  show
  push.s "平和の手で、"
  load.i @score
  push.i 100
  mul.i
  sys int_to_string 1
  add.s
  push.s "点です。"
  add.s
  push.i 86
  push.i 72
  load.i @wpage
  call.d text 4
  push.s "終わり"
  sys.d debug_log 1

  ; A click after the score shows the demo's movie (demo/scenario/movie.qasm).
  sys.d wait_input 0
  push.s "movie"
  sys.d object_call 1

forever:
  line 60
  push.i -1
  sys.d wait 1
  jmp forever
