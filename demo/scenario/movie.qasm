; The demo's movie, after the last page: first in a window over the game (the music goes on; a
; click ends it early), then, silent and looping, as the picture of a sprite beside the message
; window until the window is closed.
.entry main
.lines 20

main:
  line 2
  push.s "ムービー"
  sys.d debug_log 1
  push.i 240
  push.i 320
  push.i 120
  push.i 240
  push.i 0
  push.s "demo.mpg"
  sys.d movie_play 6
  push.i 1
  sys.d movie_wait 1
  sys.d movie_stop 0

  line 6
  push.i 0
  sys.d movie_texture_vol 1
  push.i -1
  push.i 0
  push.i 1
  push.s "demo.mpg"
  sys.d movie_texture_play 4
  sys movie_texture_frame 0
  st.set.i.d @movie_page
  load.i @movie_page
  jf no_texture
  load.i @movie_page
  sys sprite_create 1
  st.set.i.d @movie_sprite
  push.i 60
  push.i 460
  load.i @movie_sprite
  sys.d sprite_move 3

frames:
  line 10
  sys.d movie_texture_frame 0
  push.i 16
  sys.d wait 1
  jmp frames

no_texture:
  line 14
  push.i -1
  sys.d wait 1
  jmp no_texture
