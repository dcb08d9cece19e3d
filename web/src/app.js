// The page: a game against Kerto with clocks, and analysis of any position.
// chess.js keeps the rules of the page (which moves the board offers, the
// end of a game, the notation); the engine's own move generator decides
// the engine's moves, and every one is checked against chess.js on arrival.
//
// window.kertoPage.state() returns what the page shows as plain data, for
// the tests; kertoPage.play(uci) makes a move as a drop on the board does.
import { Chessground } from 'chessground';
import { Chess, validateFen } from 'chess.js';
import { Clock, formatClock } from './clock.js';
import { Engine } from './engine.js';
import { formatScore, moveToUci, uciToMove, whiteView } from './uci.js';

const $ = (id) => document.getElementById(id);

const engine = new Engine('engine/kerto-worker.js' + location.search);

const page = {
  mode: 'play',
  orientation: 'white',
  message: '',
  readyMs: null,
  illegalEngineMoves: 0,
  game: null,
  analysis: { chess: new Chess(), lines: new Map(), running: false, search: null, multipv: 3 },
};

// --- The board --------------------------------------------------------------

const board = Chessground($('board'), {
  movable: { free: false, showDests: true, events: { after: (from, to) => onBoardMove(from, to) } },
  premovable: { enabled: false },
  draggable: { showGhost: true },
  highlight: { lastMove: true, check: true },
  animation: { duration: 150 },
});

function destinations(chess) {
  const dests = new Map();
  for (const m of chess.moves({ verbose: true })) {
    if (!dests.has(m.from)) dests.set(m.from, []);
    dests.get(m.from).push(m.to);
  }
  return dests;
}

function colourName(side) {
  return side === 'w' ? 'white' : 'black';
}

// The board shows the game (play) or the analysis position; it offers moves
// only to the side the user moves for.
function drawBoard() {
  const chess = page.mode === 'play' ? page.game.chess : page.analysis.chess;
  const history = chess.history({ verbose: true });
  const last = history[history.length - 1];
  const turn = colourName(chess.turn());
  let movable;
  if (page.mode === 'analyse') movable = turn;
  else if (!page.game.result && chess.turn() === page.game.human && !engine.searching) movable = turn;
  board.set({
    fen: chess.fen(),
    orientation: page.orientation,
    turnColor: turn,
    lastMove: last ? [last.from, last.to] : undefined,
    check: chess.inCheck(),
    movable: { color: movable, dests: movable ? destinations(chess) : new Map() },
  });
}

let promotionChoice = null;

function askPromotion() {
  const box = $('promotion');
  box.hidden = false;
  return new Promise((resolve) => { promotionChoice = resolve; });
}

for (const button of $('promotion').querySelectorAll('button')) {
  button.addEventListener('click', () => {
    $('promotion').hidden = true;
    if (promotionChoice) promotionChoice(button.dataset.piece);
    promotionChoice = null;
  });
}

async function onBoardMove(from, to) {
  const chess = page.mode === 'play' ? page.game.chess : page.analysis.chess;
  const piece = chess.get(from);
  let promotion;
  if (piece && piece.type === 'p' && (to[1] === '8' || to[1] === '1')) promotion = await askPromotion();
  const uci = from + to + (promotion || '');
  if (page.mode === 'play') humanMove(uci);
  else analysisMove(uci);
}

// --- The game ---------------------------------------------------------------

function readSettings() {
  const [base, increment] = $('clock-control').value.split('+').map(Number);
  const level = $('level').value;
  let human = $('color').value;
  if (human === 'random') human = Math.random() < 0.5 ? 'w' : 'b';
  return { base, increment, level: level === 'full' ? null : Number(level), human };
}

function newGame() {
  engine.cancelSearches();
  const settings = readSettings();
  const chess = new Chess();
  page.game = {
    chess,
    human: settings.human,
    level: settings.level,
    base: settings.base,
    increment: settings.increment,
    clock: new Clock(settings.base * 1000, settings.increment * 1000),
    clocks: [],      // the clocks before each ply
    result: null,
    reason: '',
    date: new Date(),
  };
  page.orientation = colourName(settings.human);
  $('pgn-output').hidden = true;
  $('download-pgn').hidden = true;
  showMessage('');
  engine.send('ucinewgame');
  playOptions(page.game);
  if (page.mode !== 'play') setMode('play');
  page.game.clock.start('w');
  drawAll();
  continueGame();
}

// The engine's settings for a game: its level, its book, one line.
function playOptions(game) {
  if (game.level === null) {
    engine.send('setoption name UCI_LimitStrength value false');
  } else {
    engine.send('setoption name UCI_LimitStrength value true');
    engine.send(`setoption name UCI_Elo value ${game.level}`);
  }
  engine.send(`setoption name Threads value ${engine.threadLimit}`);
  engine.send('setoption name MultiPV value 1');
  engine.send('setoption name OwnBook value true');
}

function positionLine(chess) {
  const moves = chess.history({ verbose: true }).map(moveToUci);
  return 'position startpos' + (moves.length ? ' moves ' + moves.join(' ') : '');
}

// After any change of the game: the engine moves if it is its turn.
function continueGame() {
  const game = page.game;
  if (page.mode !== 'play' || game.result || engine.status !== 'ready') return;
  if (game.chess.turn() === game.human || engine.searching) return;
  const times = game.clock.snapshot();
  const go = `wtime ${Math.max(1, Math.round(times.w))} btime ${Math.max(1, Math.round(times.b))}` +
    ` winc ${game.increment * 1000} binc ${game.increment * 1000}`;
  const search = engine.search(positionLine(game.chess), go);
  drawAll();
  search.done.then((best) => {
    if (best === null || page.game !== game) return;   // taken back, a new game, or analysis
    engineMove(best.move);
  });
}

function engineMove(uci) {
  const game = page.game;
  const move = uciToMove(uci);
  let made = null;
  try {
    made = move && game.chess.move(move);
  } catch {
    made = null;
  }
  if (!made) {
    page.illegalEngineMoves += 1;
    game.result = '*';
    game.reason = `the engine sent an illegal move (${uci})`;
    game.clock.pause();
    showMessage(`The engine's move ${uci} is not legal here; the game stops.`);
    drawAll();
    return;
  }
  afterMove(game);
}

function humanMove(uci) {
  const game = page.game;
  if (!game || game.result || page.mode !== 'play' || game.chess.turn() !== game.human || engine.searching) {
    drawBoard();
    return false;
  }
  const move = uciToMove(uci);
  let made = null;
  try {
    made = move && game.chess.move(move);
  } catch {
    made = null;
  }
  if (!made) {
    drawBoard();
    return false;
  }
  afterMove(game);
  return true;
}

// A move was made: the clocks turn, and the game ends or goes on.
function afterMove(game) {
  game.clocks.push(game.clock.snapshot());
  game.clock.press();
  const end = gameEnd(game.chess);
  if (end) finishGame(game, end.result, end.reason);
  drawAll();
  continueGame();
}

function gameEnd(chess) {
  if (chess.isCheckmate()) return { result: chess.turn() === 'w' ? '0-1' : '1-0', reason: 'checkmate' };
  if (chess.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'threefold repetition' };
  if (chess.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty-move rule' };
  return null;
}

function finishGame(game, result, reason) {
  game.result = result;
  game.reason = reason;
  game.clock.pause();
  engine.cancelSearches();
}

// Takes back the user's last move (and the engine's reply to it); in
// analysis, the last move of the analysed line.
function takeBack() {
  if (page.mode === 'analyse') {
    const chess = copyOf(page.analysis.chess);
    if (chess.undo()) analyseFrom(chess);
    return;
  }
  const game = page.game;
  if (!game) return;
  const history = game.chess.history({ verbose: true });
  let target = -1;
  for (let ply = history.length - 1; ply >= 0; ply--) {
    if (history[ply].color === game.human) {
      target = ply;
      break;
    }
  }
  if (target < 0) return;
  engine.cancelSearches();
  for (let ply = history.length; ply > target; ply--) game.chess.undo();
  game.clock.restore(game.clocks[target]);
  game.clocks.length = target;
  game.result = null;
  game.reason = '';
  game.clock.start(game.human);
  drawAll();
}

function checkFlag() {
  const game = page.game;
  if (!game || game.result || page.mode !== 'play') return;
  const side = game.chess.turn();
  if (game.clock.left(side) > 0) return;
  finishGame(game, side === 'w' ? '0-1' : '1-0', `${colourName(side)} lost on time`);
  drawAll();
}

function pgnText(game) {
  const chess = new Chess();
  for (const move of game.chess.history()) chess.move(move);
  const engineName = game.level === null ? 'Kerto' : `Kerto (level ${game.level})`;
  const d = game.date;
  chess.setHeader('Event', 'Game against Kerto in the browser');
  chess.setHeader('Site', 'Kerto web page');
  chess.setHeader('Date', `${d.getFullYear()}.${String(d.getMonth() + 1).padStart(2, '0')}.${String(d.getDate()).padStart(2, '0')}`);
  chess.setHeader('White', game.human === 'w' ? 'You' : engineName);
  chess.setHeader('Black', game.human === 'b' ? 'You' : engineName);
  chess.setHeader('Result', game.result && game.result !== '*' ? game.result : '*');
  chess.setHeader('TimeControl', `${game.base}+${game.increment}`);
  if (game.reason) chess.setHeader('Termination', game.reason);
  return chess.pgn();
}

function exportPgn() {
  if (!page.game) return;
  const text = pgnText(page.game);
  const output = $('pgn-output');
  output.value = text;
  output.hidden = false;
  const link = $('download-pgn');
  if (link.href) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([text + '\n'], { type: 'application/x-chess-pgn' }));
  link.hidden = false;
}

// --- Analysis ---------------------------------------------------------------

function setMode(mode) {
  if (mode === page.mode) return;
  engine.cancelSearches();
  page.mode = mode;
  $('tab-play').setAttribute('aria-selected', String(mode === 'play'));
  $('tab-analyse').setAttribute('aria-selected', String(mode === 'analyse'));
  $('panel-play').hidden = mode !== 'play';
  $('panel-analyse').hidden = mode !== 'analyse';
  const game = page.game;
  if (mode === 'analyse') {
    if (game) game.clock.pause();
    analyseFrom(copyOf(game.chess));
  } else {
    playOptions(game);
    if (game && !game.result) game.clock.start(game.chess.turn());
    drawAll();
    continueGame();
  }
}

// A game of its own with the same start (a FEN's too) and moves.
function copyOf(chess) {
  const history = chess.history({ verbose: true });
  const copy = new Chess(history.length ? history[0].before : chess.fen());
  for (const move of history) copy.move(move.san);
  return copy;
}

function analysisPositionLine(chess) {
  const history = chess.history({ verbose: true });
  const first = history.length ? history[0].before : chess.fen();
  const moves = history.map(moveToUci);
  return `position fen ${first}` + (moves.length ? ' moves ' + moves.join(' ') : '');
}

function analyseFrom(chess) {
  page.analysis.chess = chess;
  startAnalysis();
}

function startAnalysis() {
  const a = page.analysis;
  engine.cancelSearches();
  a.lines = new Map();
  a.running = false;
  if (!gameEnd(a.chess)) {
    a.multipv = Number($('multipv').value);
    engine.send(`setoption name MultiPV value ${a.multipv}`);
    engine.send(`setoption name Threads value ${engine.threadLimit}`);
    engine.send('setoption name UCI_LimitStrength value false');
    engine.send('setoption name OwnBook value false');   // analysis shows the engine's own lines
    const chess = a.chess;
    const whiteToMove = chess.turn() === 'w';
    a.running = true;
    a.search = engine.search(analysisPositionLine(chess), 'infinite', (info) => {
      if (a.chess !== chess) return;
      a.lines.set(info.multipv, { ...info, ...whiteView(info, whiteToMove) });
      scheduleLines();
    });
    a.search.done.then(() => {
      if (a.chess === chess) a.running = false;
      drawAnalysis();
    });
  }
  drawAll();
}

function toggleAnalysis() {
  const a = page.analysis;
  if (a.running) {
    engine.stop();   // the lines stay as they are
    a.running = false;
    drawAnalysis();
  } else {
    startAnalysis();
  }
}

function analysisMove(uci) {
  const a = page.analysis;
  const move = uciToMove(uci);
  const chess = copyOf(a.chess);
  try {
    if (!move || !chess.move(move)) throw new Error('illegal');
  } catch {
    drawBoard();
    return false;
  }
  analyseFrom(chess);
  return true;
}

// A FEN or a PGN from the box. A bad one leaves the analysis as it was.
async function loadPosition(text) {
  showMessage('');
  text = text.trim();
  if (!text) return false;
  const chess = new Chess();
  // A FEN's first field has its ranks split by slashes; PGN has none there.
  const looksLikeFen = !text.includes('[') && text.split(/\s+/)[0].includes('/');
  if (looksLikeFen) {
    const check = validateFen(text);
    if (!check.ok) {
      showMessage(`Not a valid FEN: ${check.error}`);
      return false;
    }
    chess.load(text);
    // The engine's own check: it refuses positions that cannot arise.
    const refused = engine.waitFor((line) => line.startsWith('info string invalid FEN'));
    engine.cancelSearches();
    engine.send(`position fen ${text}`);
    const answer = await Promise.race([refused.then(() => 'refused'), engine.ready().then(() => 'ok')]);
    if (answer === 'refused') {
      showMessage('The engine refuses this position: it cannot arise in a game.');
      startAnalysis();
      return false;
    }
  } else {
    try {
      chess.loadPgn(text);
    } catch (error) {
      // The PGN reader's messages list every token it expected: the one it
      // found is what the user can mend.
      const text = String(error.message || error);
      const found = /but (.+) found/.exec(text);
      showMessage(`Not a valid FEN or PGN: ${found ? `the moves cannot be read at ${found[1]}` : text.split('\n')[0]}`);
      return false;
    }
  }
  showMessage('');
  analyseFrom(chess);
  return true;
}

// Info lines come fast: the list is drawn at most once a frame.
let linesPending = false;
function scheduleLines() {
  if (linesPending) return;
  linesPending = true;
  requestAnimationFrame(() => {
    linesPending = false;
    drawAnalysis();
  });
}

function sanLine(fen, uciMoves, limit = 12) {
  const chess = new Chess(fen);
  const words = [];
  for (const uci of uciMoves.slice(0, limit)) {
    const move = uciToMove(uci);
    let made;
    try {
      made = move && chess.move(move);
    } catch {
      made = null;
    }
    if (!made) break;
    const number = chess.moveNumber() - (made.color === 'b' ? 1 : 0);
    if (made.color === 'w') words.push(`${number}.`);
    else if (words.length === 0) words.push(`${number}\u2026`);
    words.push(made.san);
  }
  return words.join(' ');
}

// --- Drawing ----------------------------------------------------------------

function showMessage(text) {
  page.message = text;
  $('message').textContent = text;
  $('message').hidden = !text;
}

function drawClocks() {
  const game = page.game;
  if (!game) return;
  const top = page.orientation === 'white' ? 'b' : 'w';
  for (const [id, side] of [['clock-top', top], ['clock-bottom', top === 'w' ? 'b' : 'w']]) {
    const element = $(id);
    const left = game.clock.left(side);
    element.querySelector('.clock-name').textContent = side === game.human ? 'You' : 'Kerto';
    element.querySelector('.clock-time').textContent = formatClock(left);
    element.classList.toggle('running', game.clock.running === side && !game.result);
    element.classList.toggle('low', left < 10000);
  }
}

function drawMoves() {
  const list = $('moves');
  list.replaceChildren();
  const sans = page.game.chess.history();
  for (let i = 0; i < sans.length; i += 2) {
    const item = document.createElement('li');
    item.textContent = sans[i] + (sans[i + 1] ? ' ' + sans[i + 1] : '');
    list.append(item);
  }
  list.scrollTop = list.scrollHeight;
  const game = page.game;
  let text = '';
  if (game.result) text = `${game.result === '*' ? 'Stopped' : game.result} (${game.reason})`;
  else if (engine.searching && page.mode === 'play') text = 'Kerto is thinking…';
  else if (game.chess.turn() === game.human) text = 'Your move';
  $('result').textContent = text;
  $('take-back').disabled = page.mode === 'play'
    ? !game.chess.history({ verbose: true }).some((m) => m.color === game.human)
    : page.analysis.chess.history().length === 0;
  for (const id of ['clock-top', 'clock-bottom']) $(id).classList.toggle('paused', page.mode !== 'play');
}

function drawAnalysis() {
  const a = page.analysis;
  const list = $('lines');
  list.replaceChildren();
  const fen = a.chess.fen();
  const lines = [...a.lines.values()].sort((x, y) => x.multipv - y.multipv);
  for (const line of lines) {
    const item = document.createElement('li');
    const score = document.createElement('span');
    score.className = 'score';
    score.textContent = formatScore(line.score);
    const moves = document.createElement('span');
    moves.className = 'pv';
    moves.textContent = sanLine(fen, line.pv);
    item.append(score, moves);
    list.append(item);
  }
  const best = a.lines.get(1);
  const wdl = best && best.wdl ? best.wdl : [0, 1000, 0];
  const [win, draw, loss] = wdl;
  const bar = $('wdl');
  bar.querySelector('.wdl-win').style.width = `${win / 10}%`;
  bar.querySelector('.wdl-draw').style.width = `${draw / 10}%`;
  bar.querySelector('.wdl-loss').style.width = `${loss / 10}%`;
  $('wdl-text').textContent = best && best.wdl
    ? `White wins ${(win / 10).toFixed(1)}%, draw ${(draw / 10).toFixed(1)}%, Black wins ${(loss / 10).toFixed(1)}%` : '';
  const end = gameEnd(a.chess);
  $('evaluation').textContent = best && !end ? formatScore(best.score) : '';
  $('depth').textContent = end ? `${end.result} (${end.reason})`
    : best ? `depth ${best.depth}${best.seldepth ? '/' + best.seldepth : ''}${a.running ? '' : ' (stopped)'}` : '';
  $('analyse-toggle').textContent = a.running ? 'Stop' : 'Analyse';
}

function drawAll() {
  drawBoard();
  if (page.game) {
    drawClocks();
    drawMoves();
  }
  if (page.mode === 'analyse') drawAnalysis();
}

function drawEngineLog() {
  const log = $('engine-log');
  if (!log.parentElement.open) return;
  log.textContent = engine.log.slice(-60).join('\n');
  log.scrollTop = log.scrollHeight;
}

// --- State for the tests --------------------------------------------------------

function state() {
  const game = page.game;
  const a = page.analysis;
  const chess = page.mode === 'play' && game ? game.chess : a.chess;
  return {
    engine: { status: engine.status, build: engine.build, threads: engine.threadLimit, message: engine.message },
    readyMs: page.readyMs,
    mode: page.mode,
    orientation: page.orientation,
    message: page.message,
    fen: chess.fen(),
    thinking: engine.searching,
    illegalEngineMoves: page.illegalEngineMoves,
    game: game && {
      fen: game.chess.fen(),
      moves: game.chess.history({ verbose: true }).map(moveToUci),
      san: game.chess.history(),
      human: game.human,
      level: game.level,
      result: game.result,
      reason: game.reason,
      clocks: game.clock.snapshot(),
      pgn: pgnText(game),
    },
    analysis: {
      fen: a.chess.fen(),
      running: a.running,
      depth: a.lines.get(1) ? a.lines.get(1).depth : 0,
      wdl: a.lines.get(1) ? a.lines.get(1).wdl : null,
      lines: [...a.lines.values()].sort((x, y) => x.multipv - y.multipv).map((l) => ({
        multipv: l.multipv, depth: l.depth, score: l.score, text: formatScore(l.score), pv: l.pv,
      })),
    },
  };
}

window.kertoPage = {
  state,
  play: (uci) => (page.mode === 'play' ? humanMove(uci) : analysisMove(uci)),
  loadPosition: (text) => loadPosition(text),
  newGame,
  takeBack,
};

// --- Wiring -----------------------------------------------------------------

$('new-game').addEventListener('click', newGame);
$('new-game-quick').addEventListener('click', newGame);
$('take-back').addEventListener('click', takeBack);
$('flip').addEventListener('click', () => {
  page.orientation = page.orientation === 'white' ? 'black' : 'white';
  drawAll();
});
$('export-pgn').addEventListener('click', exportPgn);
$('tab-play').addEventListener('click', () => setMode('play'));
$('tab-analyse').addEventListener('click', () => setMode('analyse'));
$('load-position').addEventListener('click', () => loadPosition($('position-input').value));
$('from-game').addEventListener('click', () => {
  showMessage('');
  analyseFrom(copyOf(page.game.chess));
});
$('multipv').addEventListener('change', () => startAnalysis());
$('analyse-toggle').addEventListener('click', toggleAnalysis);
document.querySelector('.engine-log').addEventListener('toggle', drawEngineLog);
engine.listeners.add(() => drawEngineLog());

setInterval(() => {
  checkFlag();
  drawClocks();
}, 100);

engine.onProgress = (loaded, total) => {
  $('progress').value = total ? loaded / total : 0;
  $('status-text').textContent = `Loading the engine and its network… ${Math.round(loaded / 1024)} KB` +
    (total ? ` of ${Math.round(total / 1024)} KB` : '');
};

function showEngineStatus() {
  if (engine.status === 'error') {
    $('status-text').textContent = 'The engine is not available';
    $('progress').hidden = true;
    const fatal = $('fatal');
    fatal.textContent = engine.message;
    fatal.hidden = false;
    return;
  }
  if (engine.status === 'ready') {
    $('progress').hidden = true;
    $('status-text').textContent = engine.build === 'threads'
      ? `Kerto is ready: up to ${engine.threadLimit} threads`
      : 'Kerto is ready: one thread (this page is served without cross-origin isolation)';
  }
}
engine.onStatus = showEngineStatus;

page.game = {
  chess: new Chess(), human: 'w', level: 1500, base: 300, increment: 0,
  clock: new Clock(300000, 0), clocks: [], result: null, reason: '', date: new Date(),
};
drawAll();

engine.start().then(() => {
  page.readyMs = performance.now();  // since the page was asked for
  newGame();
}, () => {});
