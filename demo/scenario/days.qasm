; The days of the demo's story: each day is written to the debug log ("デモ 1 日目" ...).
.entry main
.lines 20

main:
  line 3
  locals i
loop:
  line 4
  load.i _0
  push.i 3
  lt.i
  jf done
  line 5
  push.s "日目"
  load.i _0
  push.i 1
  add.i
  push.s "デモ"
  sys.d debug_log 3
  load.i _0 pre++
  pop
  jmp loop
done:
  line 7
  push.i 0
  ret
