'use strict';
// A script cut into statements the way SQL*Plus reads it (its defaults: SQLBLANKLINES OFF,
// SQLTERMINATOR ";", BLOCKTERMINATOR ".", DEFINE "&"):
//   * a line that begins with a command of SQL*Plus (@@, PROMPT, SET, DEFINE, ...) is that command;
//     a "-" at its end continues it on the next line;
//   * DECLARE, BEGIN and CREATE of a function, procedure, package, trigger or type begin a PL/SQL
//     block, which ends at a line holding only "/" (and runs) or "." (and does not);
//   * anything else is an SQL statement, which ends and runs at a line ending in ";" (the ";" is not
//     sent) or at a "/" line, and ends WITHOUT running at a blank line: what follows the blank line is
//     read as a new statement;
//   * "/" with nothing in the buffer runs the statement before it once more;
//   * &NAME (and &&NAME, &1) is replaced by its value before the line is read; a name without a
//     value makes SQL*Plus ask for one.
const { Text, join } = require('./texts');

const COMMANDS = new Set(['@', '@@', 'ACC', 'ACCEPT', 'APPEND', 'ARCHIVE', 'ATTRIBUTE', 'BRE', 'BREAK', 'BTI', 'BTITLE',
    'CLEAR', 'CL', 'COL', 'COLUMN', 'COMP', 'COMPUTE', 'CONN', 'CONNECT', 'COPY', 'DEF', 'DEFINE', 'DESC', 'DESCRIBE',
    'DISC', 'DISCONNECT', 'EXEC', 'EXECUTE', 'EXIT', 'GET', 'HO', 'HOST', 'PASSWORD', 'PAU', 'PAUSE', 'PRI', 'PRINT',
    'PRO', 'PROMPT', 'QUIT', 'REM', 'REMARK', 'REPF', 'REPFOOTER', 'REPH', 'REPHEADER', 'SAV', 'SAVE', 'SET', 'SHO',
    'SHOW', 'SPO', 'SPOOL', 'STA', 'START', 'STORE', 'TIMI', 'TIMING', 'TTI', 'TTITLE', 'UNDEF', 'UNDEFINE', 'VAR',
    'VARIABLE', 'WHENEVER', 'XQUERY']);
const PLSQL_START = /^\s*(DECLARE\b|BEGIN\b|<<|CREATE\s+(OR\s+REPLACE\s+)?((NON)?EDITIONABLE\s+)?(FUNCTION|PROCEDURE|PACKAGE|TRIGGER|TYPE|LIBRARY|JAVA)\b)/i;

function words(line) {
    const m = line.match(/^\s*(@@|@|[A-Za-z_$#][\w$#]*)/);
    return m ? m[1].toUpperCase() : '';
}

// Arguments of a command line, quotes respected.
function args(rest) {
    const out = [];
    const re = /"([^"]*)"|'([^']*)'|(\S+)/g;
    let m;
    while ((m = re.exec(rest))) out.push(m[1] ?? m[2] ?? m[3]);
    return out;
}

// Cuts SOURCE (a Text) into statements. VARS maps upper-case names to values (&NAME); positional
// &1.. come from POSITIONAL. Returns { statements: [{ text: Text, kind: 'sql'|'plsql' }],
// calls: [{ file, args, at }], defines: Map, errors: [{ at: Text, offset, message }] }.
function split(source, vars, positional) {
    const errors = [];
    const statements = [];
    const calls = [];
    const defines = new Map(vars);
    let substitute = true;
    let blankLines = false;
    let buffer = [];       // Texts of the lines of the statement being read
    let kind = null;       // 'sql' | 'plsql' while a statement is being read
    let ranBefore = false; // a statement ran since the last "/" or the start
    let pendingCommand = null;

    const lines = [];
    for (let start = 0; start < source.text.length;) {
        let end = source.text.indexOf('\n', start);
        if (end < 0) end = source.text.length;
        lines.push(source.slice(start, end));
        start = end + 1;
    }

    const substituted = (line) => {
        if (!substitute || !line.text.includes('&')) return line;
        const pieces = [];
        let from = 0;
        const re = /&&?([A-Za-z0-9_$#]+)\.?/g;
        let m;
        while ((m = re.exec(line.text))) {
            const name = m[1].toUpperCase();
            let value;
            if (/^\d+$/.test(name)) value = positional[Number(name) - 1];
            else value = defines.get(name);
            if (value === undefined) {
                errors.push({ at: line, offset: m.index, message: `&${m[1]} has no value here: SQL*Plus would stop to ask for it` });
                value = 'X';
            }
            pieces.push(line.slice(from, m.index));
            pieces.push({ text: value, base: line, at: m.index });
            from = m.index + m[0].length;
        }
        pieces.push(line.slice(from));
        return join(pieces);
    };

    const finish = (run, terminatorLine) => {
        if (buffer.length === 0) return;
        const pieces = [];
        buffer.forEach((l, i) => {
            if (i > 0) pieces.push({ text: '\n', base: l, at: 0 });
            pieces.push(l);
        });
        let text = join(pieces).trimEnd();
        if (kind === 'sql' && text.text.endsWith(';')) text = text.slice(0, text.text.length - 1).trimEnd();
        if (run) {
            statements.push({ text, kind });
            ranBefore = true;
        } else if (terminatorLine) {
            errors.push({ at: terminatorLine.line, offset: 0, message: terminatorLine.message });
        }
        buffer = [];
        kind = null;
    };

    const command = (line, raw) => {
        const text = line.text.trim();
        const first = words(text);
        const rest = text.slice(text.toUpperCase().indexOf(first) + first.length).trim();
        if (first === '@@' || first === '@' || first === 'STA' || first === 'START') {
            const a = args(rest);
            const named = args(raw.text.trim().replace(/^(@@|@|\S+)/, ''))[0] || '';
            if (a.length) calls.push({ file: named.includes('&') ? named : a[0], args: a.slice(1), at: line, relative: first === '@@' });
        } else if (first === 'DEF' || first === 'DEFINE') {
            const m = rest.match(/^([A-Za-z_$#][\w$#]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|(.*))$/s);
            if (m) defines.set(m[1].toUpperCase(), m[2] ?? m[3] ?? m[4].trim());
        } else if (first === 'COL' || first === 'COLUMN') {
            const m = rest.match(/\bNEW_V(?:ALUE)?\s+([A-Za-z_$#][\w$#]*)/i);
            if (m && !defines.has(m[1].toUpperCase())) defines.set(m[1].toUpperCase(), 'X');
        } else if (first === 'SET') {
            const m = rest.match(/^(DEF|DEFINE|SQLBL|SQLBLANKLINES)\s+(\S+)/i);
            if (m && /^DEF/i.test(m[1])) substitute = !/^OFF$/i.test(m[2]);
            if (m && /^SQLBL/i.test(m[1])) blankLines = /^ON$/i.test(m[2]);
        } else if (first === 'EXEC' || first === 'EXECUTE') {
            const at = line.text.toUpperCase().indexOf(first) + first.length;
            const body = line.slice(at);
            statements.push({
                text: join([{ text: 'BEGIN ', base: line, at }, body, { text: '; END;', base: line, at: line.text.length - 1 }]),
                kind: 'plsql',
            });
            ranBefore = true;
        }
    };

    for (const raw of lines) {
        if (pendingCommand) {  // a command continued with "-"
            pendingCommand = join([pendingCommand, { text: ' ', base: raw, at: 0 }, raw]);
            if (/-\s*$/.test(raw.text)) continue;
            command(pendingCommand, pendingCommand);
            pendingCommand = null;
            continue;
        }
        const trimmed = raw.text.trim();
        if (kind === null) {
            if (trimmed === '') continue;
            if (/^(--|REM\b|REMARK\b)/i.test(trimmed)) continue;
            if (trimmed === '/') {
                if (ranBefore) {
                    errors.push({ at: raw, offset: 0, message: '"/" with no statement before it runs the statement above once more' });
                }
                continue;
            }
            const line = substituted(raw);
            const first = words(line.text);
            const second = (line.text.trim().split(/\s+/)[1] || '').toUpperCase();
            const sqlSet = first === 'SET' && /^(ROLE|TRANSACTION|CONSTRAINTS?)$/.test(second);
            if ((COMMANDS.has(first) || /^@/.test(line.text.trim())) && !sqlSet) {
                if (/-\s*$/.test(line.text) && !/^(REM|PRO)/.test(first)) {
                    pendingCommand = line.slice(0, line.text.lastIndexOf('-'));
                    continue;
                }
                command(line, raw);
                continue;
            }
            kind = PLSQL_START.test(line.text) ? 'plsql' : 'sql';
            buffer.push(line);
            ranBefore = false;
            if (kind === 'sql' && /;\s*$/.test(line.text)) finish(true);
            continue;
        }
        // inside a statement
        if (trimmed === '/') { finish(true); continue; }
        if (trimmed === '.') {
            finish(false, { line: raw, message: 'the "." line ends the block without running it' });
            continue;
        }
        if (kind === 'sql' && trimmed === '' && !blankLines) {
            errors.push({
                at: raw, offset: 0,
                message: 'a blank line inside a statement ends it in SQL*Plus (SQLBLANKLINES is off): the lines above it do not run and those below are read as another statement',
            });
            buffer = [];
            kind = null;
            continue;
        }
        const line = substituted(raw);
        buffer.push(line);
        if (kind === 'sql' && /;\s*$/.test(line.text)) finish(true);
    }
    if (pendingCommand) command(pendingCommand, pendingCommand);
    if (buffer.length) {
        errors.push({
            at: buffer[0], offset: 0,
            message: kind === 'plsql'
                ? 'this block is not followed by a "/" line: SQL*Plus does not run it'
                : 'this statement ends neither with ";" nor with a "/" line: SQL*Plus does not run it',
        });
    }
    return { statements, calls, defines, errors };
}

module.exports = { split };
