"""The scripted caller's terminal: an 80 x 25 screen of cells fed with the bytes a BBS sends.

It understands what BBS software and the door send (cursor moves and positions, erase, SGR
colours with bold as bright, scroll regions, save and restore), shows bytes as CP437 and answers
the cursor-position query (ESC [ 6 n) as a real terminal does. Sequences it does not know (the
font selection ESC [ 0 ; 0 SP D among them) are read to their end and ignored.
"""

# PC colour numbers of the ANSI colours 30-37: black, red, green, brown, blue, magenta, cyan, grey.
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


class Cell:
    __slots__ = ("char", "fg", "bg")

    def __init__(self, char=" ", fg=7, bg=0):
        self.char = char
        self.fg = fg
        self.bg = bg


class Terminal:
    def __init__(self, rows=25, cols=80, utf8=False):
        self.utf8 = utf8  # characters arrive as UTF-8 (an xterm-like caller), not CP437
        self.partial = bytearray()
        self.rows = rows
        self.cols = cols
        self.cells = [[Cell() for _ in range(cols)] for _ in range(rows)]
        self.row = 0  # 0-based cursor
        self.col = 0
        self.wrap_pending = False
        self.fg = 7
        self.bg = 0
        self.bold = False
        self.top = 0  # scroll region, inclusive
        self.bottom = rows - 1
        self.saved = (0, 0)
        self.state = "ground"
        self.params = b""
        self.intermediates = b""
        self.replies = bytearray()

    # ---- reading the screen (rows and columns from 1) ----------------------------------------

    def line(self, row):
        return "".join(c.char for c in self.cells[row - 1])

    def text(self):
        return "\n".join(self.line(r) for r in range(1, self.rows + 1))

    def cell(self, row, col):
        return self.cells[row - 1][col - 1]

    def cursor(self):
        return self.row + 1, self.col + 1

    def find(self, needle):
        """The (row, column) where needle starts on the screen, or None."""
        for r in range(1, self.rows + 1):
            c = self.line(r).find(needle)
            if c >= 0:
                return r, c + 1
        return None

    # ---- feeding bytes --------------------------------------------------------------------

    def feed(self, data):
        """Takes bytes from the BBS; returns the terminal's answers to send back."""
        for b in data:
            self._byte(b)
        out = bytes(self.replies)
        self.replies.clear()
        return out

    def _byte(self, b):
        s = self.state
        if s == "ground":
            if b == 0x1B:
                self.state = "esc"
            elif b < 0x20 or b == 0x7F:
                self._control(b)
            elif self.utf8 and b >= 0x80:
                self._utf8_byte(b)
            else:
                self._print(bytes([b]).decode("cp437"))
        elif s == "esc":
            if b == ord("["):
                self.state, self.params, self.intermediates = "csi", b"", b""
            elif b in (ord("]"), ord("P"), ord("X"), ord("^"), ord("_")):
                self.state = "string"
            elif b in (ord("("), ord(")"), ord("*"), ord("+"), ord("#"), ord("%")):
                self.state = "esc_arg"
            else:
                self.state = "ground"
                self._escape(b)
        elif s == "esc_arg":
            self.state = "ground"
        elif s == "string":
            # OSC, DCS and the like end in BEL or ESC \.
            if b == 0x07:
                self.state = "ground"
            elif b == 0x1B:
                self.state = "string_esc"
        elif s == "string_esc":
            self.state = "ground" if b == ord("\\") else "string"
        elif s == "csi":
            if 0x30 <= b <= 0x3F:
                self.params += bytes([b])
            elif 0x20 <= b <= 0x2F:
                self.intermediates += bytes([b])
            elif 0x40 <= b <= 0x7E:
                self.state = "ground"
                self._csi(chr(b))
            elif b == 0x1B:
                self.state = "esc"
            elif b < 0x20:
                self._control(b)
            else:
                self.state = "ground"

    def _utf8_byte(self, b):
        if b & 0xC0 == 0x80 and self.partial:
            self.partial.append(b)
        else:
            self.partial = bytearray([b])
        lead = self.partial[0]
        need = 2 if lead >= 0xC0 else 1
        need = 3 if lead >= 0xE0 else need
        need = 4 if lead >= 0xF0 else need
        if len(self.partial) >= need:
            self._print(bytes(self.partial).decode("utf-8", "replace")[:1])
            self.partial.clear()

    def _control(self, b):
        if b == 0x0D:
            self.col, self.wrap_pending = 0, False
        elif b in (0x0A, 0x0B, 0x0C):
            self._line_feed()
        elif b == 0x08:
            if self.col > 0:
                self.col -= 1
            self.wrap_pending = False
        elif b == 0x09:
            self.col = min(self.cols - 1, (self.col // 8 + 1) * 8)
            self.wrap_pending = False

    def _print(self, ch):
        if self.wrap_pending:
            self.col = 0
            self.wrap_pending = False
            self._line_feed()
        fg = self.fg | (8 if self.bold else 0)
        c = self.cells[self.row][self.col]
        c.char, c.fg, c.bg = ch, fg, self.bg
        if self.col == self.cols - 1:
            self.wrap_pending = True
        else:
            self.col += 1

    def _line_feed(self):
        if self.row == self.bottom:
            self._scroll_up(1)
        elif self.row < self.rows - 1:
            self.row += 1
        self.wrap_pending = False

    def _scroll_up(self, n):
        for _ in range(n):
            del self.cells[self.top]
            self.cells.insert(self.bottom, [Cell(" ", 7, self.bg) for _ in range(self.cols)])

    def _scroll_down(self, n):
        for _ in range(n):
            del self.cells[self.bottom]
            self.cells.insert(self.top, [Cell(" ", 7, self.bg) for _ in range(self.cols)])

    def _escape(self, b):
        ch = chr(b)
        if ch == "7":
            self.saved = (self.row, self.col)
        elif ch == "8":
            self.row, self.col = self.saved
        elif ch == "D":
            self._line_feed()
        elif ch == "E":
            self.col = 0
            self._line_feed()
        elif ch == "M":
            if self.row == self.top:
                self._scroll_down(1)
            elif self.row > 0:
                self.row -= 1
        elif ch == "c":
            self.__init__(self.rows, self.cols)

    def _numbers(self):
        text = self.params.decode("ascii", "replace").lstrip("?=<>")
        out = []
        for p in text.split(";") if text else []:
            out.append(int(p) if p.isdigit() else 0)
        return out

    def _erase(self, row, c0, c1):
        for c in range(c0, c1):
            cell = self.cells[row][c]
            cell.char, cell.fg, cell.bg = " ", 7, self.bg

    def _csi(self, final):
        if self.intermediates:
            return  # font selection (SP D) and other extended controls change nothing here
        private = self.params[:1] in (b"?", b"=", b"<", b">")
        nums = self._numbers()

        def arg(i, default=1):
            v = nums[i] if i < len(nums) else 0
            return v if v else default

        self.wrap_pending = self.wrap_pending and final in "mnsuhl"
        if final == "A":
            self.row = max(self.top if self.row >= self.top else 0, self.row - arg(0))
        elif final == "B":
            self.row = min(self.bottom if self.row <= self.bottom else self.rows - 1, self.row + arg(0))
        elif final == "C":
            self.col = min(self.cols - 1, self.col + arg(0))
        elif final == "D":
            self.col = max(0, self.col - arg(0))
        elif final == "E":
            self.row, self.col = min(self.rows - 1, self.row + arg(0)), 0
        elif final == "F":
            self.row, self.col = max(0, self.row - arg(0)), 0
        elif final == "G":
            self.col = min(self.cols, arg(0)) - 1
        elif final == "d":
            self.row = min(self.rows, arg(0)) - 1
        elif final in "Hf":
            self.row = min(self.rows, arg(0)) - 1
            self.col = min(self.cols, arg(1)) - 1
        elif final == "J":
            mode = nums[0] if nums else 0
            if mode == 0:
                self._erase(self.row, self.col, self.cols)
                for r in range(self.row + 1, self.rows):
                    self._erase(r, 0, self.cols)
            elif mode == 1:
                for r in range(0, self.row):
                    self._erase(r, 0, self.cols)
                self._erase(self.row, 0, self.col + 1)
            else:
                for r in range(self.rows):
                    self._erase(r, 0, self.cols)
                if not private:
                    self.row, self.col = 0, 0  # as BBS terminals clear: homed
        elif final == "K":
            mode = nums[0] if nums else 0
            if mode == 0:
                self._erase(self.row, self.col, self.cols)
            elif mode == 1:
                self._erase(self.row, 0, self.col + 1)
            else:
                self._erase(self.row, 0, self.cols)
        elif final == "X":
            self._erase(self.row, self.col, min(self.cols, self.col + arg(0)))
        elif final == "P":
            line = self.cells[self.row]
            n = min(arg(0), self.cols - self.col)
            del line[self.col:self.col + n]
            line.extend(Cell(" ", 7, self.bg) for _ in range(n))
        elif final == "@":
            line = self.cells[self.row]
            n = min(arg(0), self.cols - self.col)
            for _ in range(n):
                line.insert(self.col, Cell(" ", 7, self.bg))
            del line[self.cols:]
        elif final == "L" and self.top <= self.row <= self.bottom:
            for _ in range(arg(0)):
                del self.cells[self.bottom]
                self.cells.insert(self.row, [Cell() for _ in range(self.cols)])
        elif final == "M" and self.top <= self.row <= self.bottom:
            for _ in range(arg(0)):
                del self.cells[self.row]
                self.cells.insert(self.bottom, [Cell() for _ in range(self.cols)])
        elif final == "S":
            self._scroll_up(arg(0))
        elif final == "T":
            self._scroll_down(arg(0))
        elif final == "r" and not private:
            top, bottom = arg(0) - 1, arg(1, self.rows) - 1
            if top < bottom < self.rows:
                self.top, self.bottom = top, bottom
            else:
                self.top, self.bottom = 0, self.rows - 1
            self.row, self.col = 0, 0
        elif final == "s" and not private:
            self.saved = (self.row, self.col)
        elif final == "u" and not private:
            self.row, self.col = self.saved
        elif final == "m":
            self._sgr(nums or [0])
        elif final == "n" and not private:
            code = nums[0] if nums else 0
            if code == 6:
                self.replies += b"\x1b[%d;%dR" % (self.row + 1, self.col + 1)
            elif code == 5:
                self.replies += b"\x1b[0n"

    def _sgr(self, nums):
        for n in nums:
            if n == 0:
                self.fg, self.bg, self.bold = 7, 0, False
            elif n == 1:
                self.bold = True
            elif n in (21, 22):
                self.bold = False
            elif 30 <= n <= 37:
                self.fg = ANSI_TO_PC[n - 30]
            elif n == 39:
                self.fg = 7
            elif 40 <= n <= 47:
                self.bg = ANSI_TO_PC[n - 40]
            elif n == 49:
                self.bg = 0
