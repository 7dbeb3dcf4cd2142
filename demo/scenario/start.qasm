; The demo game's start script: "$init@GLOBAL" sets up the title, the main thread counts the
; days of the story and writes each to the debug log ("デモ 1 日目" ...), then ends.
.entry main
.lines 20
.func init init_body

init_body:
  line 2
  push.s "デモ"
  st.set.s.d @title
  push.i 0
  ret

main:
  line 5
  locals i
loop:
  line 6
  load.i _0
  push.i 3
  lt.i
  jf done
  line 7
  push.s "日目"
  load.i _0
  push.i 1
  add.i
  load.s @title
  sys.d debug_log 3
  load.i _0 pre++
  pop
  jmp loop
done:
  line 9
  ret
