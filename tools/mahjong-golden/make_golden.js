// Dev-only: generates mahjong hands, scores them with an independent scorer
// (@kobalab/majiang-core) and writes the golden JSON the mahjong tests compare against.
// Run: npm install && node make_golden.js  (never run by CI; the output is committed).
'use strict';
const fs = require('fs');
const path = require('path');
const Majiang = require('@kobalab/majiang-core');

// Deterministic generator so that the committed file can be regenerated exactly.
function mulberry32(a) {
  return function () {
    a |= 0; a = (a + 0x6D2B79F5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const rng = mulberry32(20261218);
const ri = (n) => Math.floor(rng() * n);

const SUITS = ['m', 'p', 's'];
// A tile is {s: 'm'|'p'|'s'|'z', n: 1..9, red: bool}.
const str = (t) => t.s + (t.red ? '0' : String(t.n));

function makeCase() {
  const used = {};
  const key = (s, n) => s + n;
  const take = (s, n, k) => {
    used[key(s, n)] = (used[key(s, n)] || 0) + k;
    return used[key(s, n)] <= 4;
  };
  const sevenPairs = rng() < 0.08;
  const sets = [];
  let pair = null;
  if (sevenPairs) {
    const kinds = new Set();
    while (kinds.size < 7) {
      const s = rng() < 0.2 ? 'z' : SUITS[ri(3)];
      kinds.add(s + (s === 'z' ? 1 + ri(7) : 1 + ri(9)));
    }
    for (const k of kinds) sets.push({ type: 'pair', s: k[0], n: Number(k.slice(1)) });
  } else {
    for (let i = 0; i < 4; ++i) {
      if (rng() < 0.6) {
        const s = SUITS[ri(3)];
        sets.push({ type: 'run', s, n: 1 + ri(7) });
      } else {
        const s = rng() < 0.25 ? 'z' : SUITS[ri(3)];
        sets.push({ type: 'triplet', s, n: s === 'z' ? 1 + ri(7) : 1 + ri(9) });
      }
    }
    const s = rng() < 0.25 ? 'z' : SUITS[ri(3)];
    pair = { type: 'pair', s, n: s === 'z' ? 1 + ri(7) : 1 + ri(9) };
  }
  // Melds: the first sets become calls.
  const nMelds = sevenPairs ? 0 : (rng() < 0.5 ? 0 : 1 + ri(3));
  for (let i = 0; i < sets.length; ++i) {
    const st = sets[i];
    st.meld = null;
    if (i < nMelds) st.meld = st.type === 'run' ? 'chi' : (rng() < 0.8 ? 'pon' : 'kan');
    else if (st.type === 'triplet' && rng() < 0.06) st.meld = 'ankan';
  }
  // Tile counts.
  for (const st of sets.concat(pair ? [pair] : [])) {
    const k = st.type === 'run' ? 1 : st.type === 'pair' ? 2 : (st.meld === 'kan' || st.meld === 'ankan') ? 4 : 3;
    if (st.type === 'run') {
      for (let d = 0; d < 3; ++d) if (!take(st.s, st.n + d, 1)) return null;
    } else if (!take(st.s, st.n, k)) return null;
  }
  // Tiles of each group.
  const tilesOf = (st) => {
    if (st.type === 'run') return [0, 1, 2].map((d) => ({ s: st.s, n: st.n + d, red: false }));
    const k = st.type === 'pair' ? 2 : (st.meld === 'kan' || st.meld === 'ankan') ? 4 : 3;
    return Array.from({ length: k }, () => ({ s: st.s, n: st.n, red: false }));
  };
  const groups = sets.map((st) => ({ st, tiles: tilesOf(st) }));
  if (pair) groups.push({ st: pair, tiles: tilesOf(pair) });
  // Red fives: at most one, a dots five. The engine's red fives are two of the four dots fives,
  // so a hand never holds more than two plain ones; and the reference scorer counts the plain
  // dora of a hand with two red fives of one suit one short, so no hand holds two: a hand with
  // four dots fives cannot be spelled and is made again.
  let reds = 0, plain = 0;
  for (const g of groups) for (const t of g.tiles) {
    if (t.s !== 'p' || t.n !== 5) continue;
    if (reds < 1 && (plain >= 2 || rng() < 0.4)) { t.red = true; ++reds; } else ++plain;
  }
  if (plain > 2) return null;
  // The winning tile comes from a concealed group.
  const concealedGroups = groups.filter((g) => !g.st.meld);
  const wg = concealedGroups[ri(concealedGroups.length)];
  const wi = ri(wg.tiles.length);
  const win = wg.tiles[wi];
  const concealed = [];
  for (const g of concealedGroups) g.tiles.forEach((t, i) => { if (!(g === wg && i === wi)) concealed.push(t); });
  const closed = groups.every((g) => !g.st.meld || g.st.meld === 'ankan');
  const hasKong = groups.some((g) => g.st.meld === 'kan' || g.st.meld === 'ankan');
  const c = {
    concealed, win, groups,
    tsumo: rng() < 0.5,
    seat: ri(4),
    round: ri(2),
    reach: closed && rng() < 0.5 ? (rng() < 0.1 ? 2 : 1) : 0,
  };
  c.ippatsu = c.reach && rng() < 0.2;
  c.haitei = rng() < 0.04;
  c.rinshan = c.tsumo && hasKong && rng() < 0.3;
  const randomTile = () => { const s = rng() < 0.25 ? 'z' : SUITS[ri(3)]; return { s, n: s === 'z' ? 1 + ri(7) : 1 + ri(9), red: false }; };
  c.dora = Array.from({ length: 1 + ri(2) }, randomTile);
  c.ura = c.reach ? Array.from({ length: c.dora.length }, randomTile) : [];
  return c;
}

// Our notation: concealed tiles, then the melds, then the winning tile.
function ourNotation(c) {
  const parts = [c.concealed.map(str).join('')];
  for (const g of c.groups) {
    if (!g.st.meld) continue;
    parts.push(g.st.meld + ':' + g.tiles.map(str).join(''));
  }
  parts.push('w:' + str(c.win));
  return parts.join(' ');
}

function sortTiles(ts) {
  const order = { m: 0, p: 1, s: 2, z: 3 };
  return ts.slice().sort((a, b) => order[a.s] - order[b.s] || a.n - b.n || (a.red ? -1 : 1));
}
function refMelds(c) {
  const out = [];
  for (const g of c.groups) {
    const m = g.st.meld;
    if (!m) continue;
    const ts = g.tiles.map(str);
    const suit = ts[0][0];
    const digits = ts.map((t) => t[1]);
    if (m === 'chi') out.push(suit + digits[0] + '-' + digits.slice(1).join(''));
    else if (m === 'pon') out.push(suit + digits.join('') + '=');
    else if (m === 'kan') out.push(suit + digits.join('') + '=');
    else out.push(suit + digits.join(''));
  }
  return out;
}
function refHandString(tiles, c) {
  const bySuit = {};
  for (const t of sortTiles(tiles)) (bySuit[t.s] = bySuit[t.s] || []).push(t.red ? '0' : String(t.n));
  let s = '';
  for (const k of ['m', 'p', 's', 'z']) if (bySuit[k]) s += k + bySuit[k].join('');
  return [s].concat(refMelds(c)).join(',');
}

const rule = Majiang.rule({ '連風牌は2符': true, '赤牌': { m: 0, p: 2, s: 0 }, 'クイタンあり': true });

function score(c) {
  const base13 = refHandString(c.concealed, c);
  const shoupai13 = Majiang.Shoupai.fromString(base13);
  const waits = Majiang.Util.xiangting(shoupai13) === 0 ? Majiang.Util.tingpai(shoupai13) : [];
  let shoupai, rong = null;
  if (c.tsumo) {
    const s = refHandString(c.concealed, c).split(',');
    s[0] += str(c.win);
    shoupai = Majiang.Shoupai.fromString(s.join(','));
  } else {
    shoupai = Majiang.Shoupai.fromString(base13);
    rong = str(c.win) + '=';
  }
  const param = Majiang.Util.hule_param({
    rule, zhuangfeng: c.round, menfeng: c.seat, lizhi: c.reach, yifa: c.ippatsu,
    lingshang: c.rinshan, haidi: c.haitei ? (c.tsumo ? 1 : 2) : 0,
    baopai: c.dora.map(str), fubaopai: c.reach ? c.ura.map(str) : null,
  });
  const r = Majiang.Util.hule(shoupai, rong, param);
  const out = { waits: waits.map((t) => t.replace('0', '5')), value: 0 };
  if (!r || !r.defen) return out;
  out.value = r.defen / 100;
  out.han = r.fanshu ?? null;
  out.fu = r.fu ?? null;
  out.yakuman = r.damanguan ?? 0;
  out.yaku = r.hupai.map((h) => h.name + ':' + h.fanshu);
  if (c.tsumo) {
    const dealer = 0;
    const other = [1, 2, 3].find((l) => l !== c.seat && l !== dealer) ?? 1;
    if (c.seat === 0) { out.pay_dealer = -r.fenpei[1] / 100; out.pay_other = -r.fenpei[1] / 100; }
    else { out.pay_dealer = -r.fenpei[0] / 100; out.pay_other = -r.fenpei[other] / 100; }
  }
  return out;
}

const cases = [];
while (cases.length < 400) {
  const c = makeCase();
  if (!c) continue;
  cases.push({
    id: cases.length,
    hand: ourNotation(c),
    tsumo: c.tsumo ? 1 : 0, seat: c.seat, round: c.round, reach: c.reach,
    ippatsu: c.ippatsu ? 1 : 0, haitei: c.haitei ? 1 : 0, rinshan: c.rinshan ? 1 : 0,
    dora: c.dora.map(str).join(''), ura: c.ura.map(str).join(''),
    ref: score(c),
  });
}
const target = path.join(__dirname, '..', '..', 'tests', 'fixtures', 'mahjong', 'golden_hands.json');
fs.writeFileSync(target, JSON.stringify(cases, null, 1) + '\n');
console.log('wrote', cases.length, 'cases to', target);
