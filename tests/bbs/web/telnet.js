// A telnet line carried in a WebSocket's binary messages, as a BBS's WebSocket server speaks it.
// TelnetSocket looks like a WebSocket to the attach addon: "message" events carry the data bytes
// with the telnet commands taken out, send() doubles 0xFF. It answers the board's questions as a
// BBS terminal does: the terminal type it was given, its size, binary both ways, the board echoing.
'use strict';

const IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
const BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;
const TTYPE_IS = 0, TTYPE_SEND = 1;
const OWN_OPTIONS = new Set([BINARY, SGA, TTYPE, NAWS]);
const BOARD_OPTIONS = new Set([BINARY, ECHO, SGA]);

class TelnetSocket extends EventTarget {
  constructor(url, termType, cols, rows) {
    super();
    this.termType = termType;
    this.cols = cols;
    this.rows = rows;
    this.own = new Set();
    this.board = new Set();
    this.refused = new Set();
    this.state = 'data';
    this.verb = 0;
    this.sb = [];
    this.ws = new WebSocket(url);
    this.ws.binaryType = 'arraybuffer';
    this.ws.addEventListener('open', () => this.dispatchEvent(new Event('open')));
    this.ws.addEventListener('close', e => this.dispatchEvent(new CloseEvent('close', e)));
    this.ws.addEventListener('error', () => this.dispatchEvent(new Event('error')));
    this.ws.addEventListener('message', e => this._receive(new Uint8Array(e.data)));
  }

  get readyState() { return this.ws.readyState; }
  get binaryType() { return 'arraybuffer'; }
  set binaryType(value) { /* always ArrayBuffer */ }

  send(data) {
    const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : new Uint8Array(data);
    const out = [];
    for (const b of bytes) {
      out.push(b);
      if (b === IAC) out.push(IAC);
    }
    this._write(out);
  }

  close() { this.ws.close(); }

  _write(bytes) {
    if (this.ws.readyState === WebSocket.OPEN) this.ws.send(new Uint8Array(bytes));
  }

  _receive(bytes) {
    const text = [];
    for (const b of bytes) {
      switch (this.state) {
        case 'data':
          if (b === IAC) this.state = 'iac'; else text.push(b);
          break;
        case 'iac':
          if (b === IAC) { text.push(IAC); this.state = 'data'; }
          else if (b === DO || b === DONT || b === WILL || b === WONT) { this.verb = b; this.state = 'option'; }
          else if (b === SB) { this.sb = []; this.state = 'sb'; }
          else this.state = 'data';
          break;
        case 'option':
          this._option(this.verb, b);
          this.state = 'data';
          break;
        case 'sb':
          if (b === IAC) this.state = 'sb_iac'; else this.sb.push(b);
          break;
        case 'sb_iac':
          if (b === SE) { this._subnegotiation(this.sb); this.state = 'data'; }
          else { this.sb.push(b); this.state = 'sb'; }
          break;
      }
    }
    if (text.length) {
      this.dispatchEvent(new MessageEvent('message', { data: new Uint8Array(text).buffer }));
    }
  }

  _option(verb, opt) {
    if (verb === DO) {
      if (OWN_OPTIONS.has(opt)) {
        if (!this.own.has(opt)) {
          this.own.add(opt);
          this._write([IAC, WILL, opt]);
          if (opt === NAWS) this._naws();
        }
      } else if (!this.refused.has('own' + opt)) {
        this.refused.add('own' + opt);
        this._write([IAC, WONT, opt]);
      }
    } else if (verb === DONT) {
      if (this.own.delete(opt)) this._write([IAC, WONT, opt]);
    } else if (verb === WILL) {
      if (BOARD_OPTIONS.has(opt)) {
        if (!this.board.has(opt)) {
          this.board.add(opt);
          this._write([IAC, DO, opt]);
        }
      } else if (!this.refused.has('board' + opt)) {
        this.refused.add('board' + opt);
        this._write([IAC, DONT, opt]);
      }
    } else if (verb === WONT) {
      if (this.board.delete(opt)) this._write([IAC, DONT, opt]);
    }
  }

  _naws() {
    const w = this.cols, h = this.rows;
    this._write([IAC, SB, NAWS, w >> 8, w & 255, h >> 8, h & 255, IAC, SE]);
  }

  _subnegotiation(sb) {
    if (sb[0] === TTYPE && sb[1] === TTYPE_SEND) {
      const name = Array.from(new TextEncoder().encode(this.termType));
      this._write([IAC, SB, TTYPE, TTYPE_IS, ...name, IAC, SE]);
    }
  }
}
