// Reading the engine's UCI output, and moves between UCI and the board's
// notation. Pure functions: the page's modules and the node tests use them.

// An "info" line with a score as an object, or null for other lines (and
// for info lines without a score, such as "info currmove" or "info string").
export function parseInfo(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'info') return null;
  const info = { multipv: 1, pv: [] };
  for (let i = 1; i < words.length; i++) {
    const word = words[i];
    switch (word) {
      case 'depth': case 'seldepth': case 'multipv': case 'nodes': case 'nps': case 'time': case 'hashfull':
        info[word] = Number(words[++i]);
        break;
      case 'score':
        if (words[i + 1] === 'cp') info.score = { cp: Number(words[i + 2]) };
        else if (words[i + 1] === 'mate') info.score = { mate: Number(words[i + 2]) };
        i += 2;
        if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') info.bound = words[++i];
        break;
      case 'wdl':
        info.wdl = [Number(words[i + 1]), Number(words[i + 2]), Number(words[i + 3])];
        i += 3;
        break;
      case 'pv':
        info.pv = words.slice(i + 1);
        i = words.length;
        break;
      case 'string':
        return null;
      default:
        break;
    }
  }
  if (!info.score || info.depth === undefined) return null;
  return info;
}

// "bestmove e2e4 ponder e7e5" -> {move: 'e2e4', ponder: 'e7e5'}; null otherwise.
export function parseBestmove(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'bestmove') return null;
  return { move: words[1] || '0000', ponder: words[2] === 'ponder' ? words[3] : undefined };
}

// A score and odds from the side to move's view, seen from White's.
export function whiteView(info, whiteToMove) {
  const sign = whiteToMove ? 1 : -1;
  const score = info.score.mate !== undefined ? { mate: sign * info.score.mate } : { cp: sign * info.score.cp };
  const wdl = info.wdl ? (whiteToMove ? info.wdl.slice() : [info.wdl[2], info.wdl[1], info.wdl[0]]) : undefined;
  return { score, wdl };
}

// "+0.35", "-1.20", "#3", "#-2" (White's view).
export function formatScore(score) {
  if (score.mate !== undefined) return score.mate > 0 ? `#${score.mate}` : `#-${-score.mate}`;
  const pawns = score.cp / 100;
  return (pawns > 0 ? '+' : pawns < 0 ? '\u2212' : '') + Math.abs(pawns).toFixed(2);
}

// "e7e8q" -> {from: 'e7', to: 'e8', promotion: 'q'}.
export function uciToMove(uci) {
  if (!/^[a-h][1-8][a-h][1-8][qrbn]?$/.test(uci)) return null;
  return { from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci.length > 4 ? uci[4] : undefined };
}

export function moveToUci(move) {
  return move.from + move.to + (move.promotion || '');
}
