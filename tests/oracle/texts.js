'use strict';
// Texts with the place in their file of each of their characters, so that an error found in a
// statement cut out of a script, or in the SQL of a string literal, names the file's line and column.

class Text {
    constructor(file, text, lines, cols) {
        this.file = file;
        this.text = text;
        this.lines = lines;
        this.cols = cols;
    }
    static ofFile(file, content) {
        const lines = new Array(content.length);
        const cols = new Array(content.length);
        let line = 1, col = 1;
        for (let i = 0; i < content.length; i++) {
            lines[i] = line;
            cols[i] = col;
            if (content[i] === '\n') { line++; col = 1; } else col++;
        }
        return new Text(file, content, lines, cols);
    }
    slice(start, end) {
        return new Text(this.file, this.text.slice(start, end), this.lines.slice(start, end), this.cols.slice(start, end));
    }
    // "file:line:column" of the character at OFFSET (past the end: the last character).
    where(offset) {
        if (this.text.length === 0) return `${this.file}:1:1`;
        const i = Math.max(0, Math.min(offset, this.text.length - 1));
        return `${this.file}:${this.lines[i]}:${this.cols[i]}`;
    }
    trimEnd() {
        let e = this.text.length;
        while (e > 0 && /\s/.test(this.text[e - 1])) e--;
        return this.slice(0, e);
    }
}

// Joins pieces: each a Text, or a string that stands at the place of the offset AT of BASE.
function join(pieces) {
    let text = '';
    const lines = [], cols = [];
    for (const p of pieces) {
        if (p instanceof Text) {
            text += p.text;
            lines.push(...p.lines);
            cols.push(...p.cols);
        } else {
            const i = Math.max(0, Math.min(p.at, p.base.text.length - 1));
            text += p.text;
            for (let k = 0; k < p.text.length; k++) {
                lines.push(p.base.lines[i] || 1);
                cols.push(p.base.cols[i] || 1);
            }
        }
    }
    return new Text(pieces.find((p) => p instanceof Text)?.file ?? pieces[0]?.base?.file ?? '', text, lines, cols);
}

// The value of an Oracle string literal at [start, stop] of SOURCE ('...' with '' for a quote,
// q'[...]' and its other delimiters, N'...'), as a Text placed where its characters stand.
function literal(source, start, stop) {
    let s = start;
    const raw = source.text.substring(start, stop + 1);
    let i = 0;
    if (/^[nN]/.test(raw)) i++;
    if (/^[qQ]'/.test(raw.slice(i))) {
        const open = raw[i + 2];
        const close = { '[': ']', '{': '}', '(': ')', '<': '>' }[open] || open;
        const from = s + i + 3;
        const to = s + raw.lastIndexOf(close + "'");
        return source.slice(from, to);
    }
    // '...': keep one quote of every pair
    const pieces = [];
    let from = s + i + 1;
    for (let k = from; k < stop; k++) {
        if (source.text[k] === "'" && source.text[k + 1] === "'") {
            pieces.push(source.slice(from, k + 1));
            k++;
            from = k + 1;
        }
    }
    pieces.push(source.slice(from, stop));
    return join(pieces);
}

module.exports = { Text, join, literal };
