// The web caller: an 80 x 25 browser terminal attached to the board's WebSocket server
// (caller.html?port=N&term=xterm). What the page keeps for the test driver: the bytes the
// terminal has parsed so far, whether the line is closed, and the screen's cells.
'use strict';

const params = new URLSearchParams(location.search);
const COLS = 80, ROWS = 25;

window.caller = { received: [], parsed: 0, closed: false, opened: false };

window.addEventListener('DOMContentLoaded', () => {
  const term = new Terminal({
    cols: COLS, rows: ROWS, fontFamily: 'DejaVu Sans Mono', fontSize: 16,
    scrollback: 0, cursorBlink: false,
  });
  term.open(document.getElementById('terminal'));
  window.caller.term = term;
  const socket = new TelnetSocket(`ws://127.0.0.1:${params.get('port')}/`,
                                  params.get('term') || 'xterm', COLS, ROWS);
  socket.addEventListener('open', () => {
    term.loadAddon(new AttachAddon.AttachAddon(socket));
    // After the addon's own listener, which hands the message to the terminal: once the
    // terminal has parsed it, its bytes count.
    socket.addEventListener('message', e => {
      const bytes = new Uint8Array(e.data);
      for (const b of bytes) window.caller.received.push(b);
      const upTo = window.caller.received.length;
      term.write('', () => { window.caller.parsed = upTo; });
    });
    term.focus();
    window.caller.opened = true;
  });
  socket.addEventListener('close', () => { window.caller.closed = true; });
});

// The bytes parsed since offset (as Latin-1 text) and the screen, or only the counts when
// nothing new was parsed.
window.readScreen = function (offset) {
  const c = window.caller;
  const state = { parsed: c.parsed, closed: c.closed, opened: c.opened };
  if (!c.term || c.parsed <= offset) return state;
  let bytes = '';
  for (let i = offset; i < c.parsed; i += 8192) {
    bytes += String.fromCharCode(...c.received.slice(i, Math.min(i + 8192, c.parsed)));
  }
  state.bytes = bytes;
  const buf = c.term.buffer.active;
  const rows = [];
  const cell = buf.getNullCell();
  for (let y = 0; y < ROWS; y++) {
    const line = buf.getLine(buf.viewportY + y);
    const row = [];
    for (let x = 0; x < COLS; x++) {
      line.getCell(x, cell);
      row.push([cell.getChars() || ' ',
                cell.isFgDefault() ? -1 : cell.isFgPalette() ? cell.getFgColor() : -2,
                cell.isBgDefault() ? -1 : cell.isBgPalette() ? cell.getBgColor() : -2,
                cell.isBold() ? 1 : 0]);
    }
    rows.push(row);
  }
  state.rows = rows;
  state.cursor = [buf.cursorY + 1, buf.cursorX + 1];
  return state;
};

// Where the terminal stands on the page, for a screenshot of it alone.
window.terminalBox = function () {
  const r = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
  return { x: r.left, y: r.top, width: r.width, height: r.height };
};
