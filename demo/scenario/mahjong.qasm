; The demo's mahjong hand check: every variable the mahjong calls read is declared, a
; finished hand (m234 p456 s789 m55 m67, won on m8) is laid out and scored; the entry
; returns the score in units of 100 points and logs it with the hand's first yaku.
.entry main
.lines 40

main:
  line 3
  push.i 0
  st.set.i.d @M_my_score
  push.i 14
  sys new_int_array 1
  st.set.ia.d @M_my_pre_te#
  push.i 14
  sys new_int_array 1
  st.set.ia.d @M_my_naki_flag#
  push.i 14
  sys new_int_array 1
  st.set.ia.d @M_my_naki_flag2#
  push.i 40
  sys new_int_array 1
  st.set.ia.d @M_my_sute#
  push.i 0
  st.set.i.d @M_my_is_reach
  push.i 0
  st.set.i.d @M_my_reach_cyokugo
  push.i 0
  st.set.i.d @M_my_kaze
  push.i 0
  st.set.i.d @M_my_luck
  push.i 0
  st.set.i.d @M_my_unluck
  push.i 0
  st.set.i.d @M_tatioya
  push.i 0
  st.set.i.d @M_ba_kaze
  push.i 0
  st.set.i.d @M_ba_mawari
  push.i 0
  st.set.i.d @M_kan_kazu
  push.i 0
  st.set.i.d @M_ba_100ten
  push.i 0
  st.set.i.d @M_ba_1000ten
  push.i 12
  sys new_int_array 1
  st.set.ia.d @M_dora#
  push.i 12
  sys new_int_array 1
  st.set.ia.d @M_dora_ura#
  push.i 0
  st.set.i.d @M_qun_mode
  push.i 0
  st.set.i.d @M_pi_tumo_nokori
  push.i 14
  sys new_int_array 1
  st.set.ia.d @M_reach_sel_stat#
  push.i 14
  push.i 3
  sys new_int_array 2
  st.set.ia.d @M_com_end#
  push.i 14
  push.i 3
  sys new_int_array 2
  st.set.ia.d @M_com_end2#
  push.i 14
  push.i 3
  sys new_int_array 2
  st.set.ia.d @M_com_endnaki#
  push.i 14
  push.i 3
  sys new_int_array 2
  st.set.ia.d @M_com_endnaki2#
  push.i 3
  sys new_int_array 1
  st.set.ia.d @M_com_do_reach#
  push.i 3
  sys new_int_array 1
  st.set.ia.d @M_com_do_naki#
  push.i 3
  sys new_int_array 1
  st.set.ia.d @M_com_te_susunda#
  push.i 3
  sys new_int_array 1
  st.set.ia.d @M_com_is_tenpai#
  push.i 0
  st.set.i.d @M_com_yuusen
  push.i 40
  push.i 3
  sys new_int_array 2
  st.set.ia.d @M_com_sute#
  push.i 3
  sys new_int_array 1
  st.set.ia.d @M_com_score#
  push.i 3
  sys new_int_array 1
  st.set.ia.d @M_com_kaze#
  push.i 14
  push.i 3
  sys new_int_array 2
  st.set.ia.d @M_com_pre_te#
  push.i 14
  push.i 3
  sys new_int_array 2
  st.set.ia.d @M_com_naki_flag#
  push.i 14
  push.i 3
  sys new_int_array 2
  st.set.ia.d @M_com_naki_flag2#
  push.i 3
  sys new_int_array 1
  st.set.ia.d @M_com_is_reach#
  push.i 3
  sys new_int_array 1
  st.set.ia.d @M_com_reach_cyokugo#
  push.i 3
  sys new_int_array 1
  st.set.ia.d @com_id#
  push.i 3
  sys new_int_array 1
  st.set.ia.d @com_lvl#
  push.i 3
  sys new_int_array 1
  st.set.ia.d @com_tuyosa#
  push.i 3
  sys new_int_array 1
  st.set.ia.d @com_luck#
  push.i 3
  sys new_int_array 1
  st.set.ia.d @com_unluck#
  push.i 256
  sys new_int_array 1
  st.set.ia.d @ply_luck_seed#
  push.i 256
  sys new_int_array 1
  st.set.ia.d @ply_unluck_seed#
  push.i 0
  st.set.i.d @O_is_tumo_not_wait
  push.i 0
  st.set.i.d @O_is_quit
  push.i 0
  st.set.i.d @O_winner
  push.i 0
  st.set.i.d @O_is_tenho
  push.i 0
  st.set.i.d @O_is_haitei
  push.i 0
  st.set.i.d @O_is_tumo
  push.i 0
  st.set.i.d @O_is_kan_cyokugo
  push.i 0
  st.set.i.d @O_is_kandora_akero
  push.i 0
  st.set.i.d @M_last_sute
  push.i 0
  st.set.i.d @M_last_sute_pl
  push.i 0
  st.set.i.d #kuitan@CONFIG
  push.i 0
  st.set.i.d #tumopin@CONFIG
  push.i 0
  st.set.i.d #uradora@CONFIG
  push.i 0
  st.set.i.d #kandora@CONFIG
  push.i 0
  st.set.i.d #akau@CONFIG
  push.i 0
  st.set.i.d #dobon@CONFIG
  push.i 0
  st.set.i.d #tonnan@CONFIG
  push.i 0
  st.set.i.d #syairi@CONFIG
  push.i 0
  st.set.i.d #oyanagare@CONFIG
  push.i 0
  st.set.i.d @ConEn
  push.i 0
  st.set.i.d @InSuv
  push.i 8
  sys new_int_array 1
  st.set.ia.d @M_yaku_no#
  push.i 8
  sys new_int_array 1
  st.set.ia.d @M_yaku_han#
  push.i 0
  st.set.i.d @M_yaku_fu_total
  push.i 0
  st.set.i.d @M_yaku_han_total
  push.i 0
  st.set.i.d @M_yaku_man_total
  push.i 0
  st.set.i.d @M_yaku_score
  push.i 0
  st.set.i.d @M_yaku_score_ko
  push.i 0
  st.set.i.d @M_yaku_score_oya
  push.i 0
  st.set.i.d @M_yaku_is_tumo
  push.i 0
  st.set.i.d @M_yaku_is_reach
  push.i 0
  st.set.i.d @M_yaku_my_kaze
  line 5
  push.i 20
  push.i 0
  st.set.i.d @M_my_pre_te#[1]
  push.i 30
  push.i 1
  st.set.i.d @M_my_pre_te#[1]
  push.i 40
  push.i 2
  st.set.i.d @M_my_pre_te#[1]
  push.i 140
  push.i 3
  st.set.i.d @M_my_pre_te#[1]
  push.i 150
  push.i 4
  st.set.i.d @M_my_pre_te#[1]
  push.i 160
  push.i 5
  st.set.i.d @M_my_pre_te#[1]
  push.i 270
  push.i 6
  st.set.i.d @M_my_pre_te#[1]
  push.i 280
  push.i 7
  st.set.i.d @M_my_pre_te#[1]
  push.i 290
  push.i 8
  st.set.i.d @M_my_pre_te#[1]
  push.i 50
  push.i 9
  st.set.i.d @M_my_pre_te#[1]
  push.i 51
  push.i 10
  st.set.i.d @M_my_pre_te#[1]
  push.i 60
  push.i 11
  st.set.i.d @M_my_pre_te#[1]
  push.i 70
  push.i 12
  st.set.i.d @M_my_pre_te#[1]
  push.i 80
  push.i 13
  st.set.i.d @M_my_pre_te#[1]
  push.i -1
  push.i 0
  st.set.i.d @M_dora#[1]
  push.i -1
  push.i 0
  st.set.i.d @M_dora_ura#[1]
  push.i 1
  st.set.i.d @M_my_kaze
  push.i 4
  st.set.i.d @M_qun_mode
  line 7
  push.i 3
  sys mahjong_hand_score 1
  st.set.i.d @mj_score
  sys.d mahjong_publish_yaku 0
  line 8
  push.i 0
  load.i @M_yaku_no#[1]
  load.i @mj_score
  push.s "麻雀"
  sys.d debug_log 3
  load.i @mj_score
  ret
