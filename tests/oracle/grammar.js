'use strict';
// The PL/SQL grammar: loading it, parsing a text, and reading its tokens and trees.
//
// The grammar's generated parser is some 13 MB of JavaScript in a few thousand rule functions;
// V8's optimising compilers spend gigabytes and minutes on them for nothing. They are kept
// interpreted (the runtime of ANTLR, where the time goes, is optimised as usual), which needs
// node's --allow-natives-syntax. Each text is parsed in SLL mode first, and again in full LL mode
// only when SLL reports an error (SLL can reject a text that LL accepts, never the other way).
const path = require('path');

let runtime, PlSqlParser, PlSqlLexer, PredictionMode, CaseChangingStream;

function load(grammarDir) {
    const req = (m) => require(path.join(grammarDir, m));
    let neverOptimise;
    try {
        neverOptimise = new Function('f', '%NeverOptimizeFunction(f)');
    } catch (e) {
        throw new Error('node must run with --allow-natives-syntax (the generated parser is kept interpreted)');
    }
    const parserModule = req('antlr4ts-sql/dist/src/grammar-output/plsql/PlSqlParser');
    const lexerModule = req('antlr4ts-sql/dist/src/grammar-output/plsql/PlSqlLexer');
    for (const m of [parserModule, lexerModule]) {
        for (const c of Object.values(m)) {
            if (typeof c !== 'function') continue;
            neverOptimise(c);
            for (const owner of [c, c.prototype]) {
                if (!owner) continue;
                for (const k of Object.getOwnPropertyNames(owner)) {
                    if (k === 'constructor' || k === 'prototype') continue;
                    const d = Object.getOwnPropertyDescriptor(owner, k);
                    for (const f of [d.value, d.get, d.set]) if (typeof f === 'function') neverOptimise(f);
                }
            }
        }
    }
    runtime = req('antlr4ts');
    PlSqlParser = parserModule.PlSqlParser;
    PlSqlLexer = lexerModule.PlSqlLexer;
    PredictionMode = req('antlr4ts/atn/PredictionMode').PredictionMode;
    CaseChangingStream = req('antlr4ts-sql/dist/src/models/CaseChangingStream').CaseChangingStream;
}

const ruleName = (node) => PlSqlParser.ruleNames[node.ruleIndex];

// Tokens of a text (default channel), each with its text as written and its offset.
function tokens(text) {
    const lexer = new PlSqlLexer(new CaseChangingStream(new runtime.ANTLRInputStream(text), true));
    lexer.removeErrorListeners();
    const out = [];
    for (let t = lexer.nextToken(); t.type !== runtime.Token.EOF; t = lexer.nextToken()) {
        if (t.channel !== runtime.Token.DEFAULT_CHANNEL) continue;
        out.push({ type: t.type, start: t.startIndex, stop: t.stopIndex, text: text.substring(t.startIndex, t.stopIndex + 1) });
    }
    return out;
}

// The grammar's messages name tokens by number (the case-folding input hides their text): the
// offending token is named by its text, and a long list of what was expected is left out.
function message(text, offending, msg) {
    let m = msg;
    if (offending && offending.type !== runtime.Token.EOF && offending.startIndex >= 0) {
        const shown = text.substring(offending.startIndex, offending.stopIndex + 1);
        m = m.replace(/'<\d+>'|'[^']*'(?= expecting| at|$)/, `'${shown}'`);
    }
    m = m.replace(/'<EOF>'/, 'the end of the text').replace(/<EOF>/g, 'end of text');
    m = m.replace(/expecting \{([^}]*)\}/, (all, list) => {
        const items = list.split(', ');
        return items.length > 6 ? 'expecting something else' : `expecting ${items.join(' or ')}`;
    });
    return m.replace(/'<\d+>'/g, 'a keyword');
}

// Parses TEXT as a script of the grammar; errors as {offset, message}.
function parse(text) {
    const run = (mode) => {
        const errors = [];
        const listener = {
            syntaxError(recognizer, offending, line, column, msg) {
                let offset;
                if (offending && offending.startIndex >= 0 && offending.type !== runtime.Token.EOF) offset = offending.startIndex;
                else offset = offsetOf(text, line, column);
                errors.push({ offset, message: message(text, offending, msg) });
            },
        };
        const lexer = new PlSqlLexer(new CaseChangingStream(new runtime.ANTLRInputStream(text), true));
        lexer.removeErrorListeners();
        lexer.addErrorListener(listener);
        const parser = new PlSqlParser(new runtime.CommonTokenStream(lexer));
        parser.removeErrorListeners();
        parser.addErrorListener(listener);
        parser.interpreter.setPredictionMode(mode);
        const tree = parser.sql_script();
        return { tree, errors };
    };
    const sll = run(PredictionMode.SLL);
    return sll.errors.length === 0 ? sll : run(PredictionMode.LL);
}

function offsetOf(text, line, column) {
    let offset = 0;
    for (let l = 1; l < line; l++) {
        const n = text.indexOf('\n', offset);
        if (n < 0) return text.length;
        offset = n + 1;
    }
    return Math.min(offset + column, text.length);
}

// Tree helpers.
const isRule = (node) => node && node.ruleIndex !== undefined && !node.symbol;
function children(node) {
    const out = [];
    for (let i = 0; i < (node.childCount || 0); i++) out.push(node.getChild(i));
    return out;
}
function* walk(node, stop) {
    yield node;
    for (const c of children(node)) {
        if (stop && isRule(c) && stop(c)) continue;
        yield* walk(c, stop);
    }
}
const descendants = (node, name, stop) => [...walk(node, stop)].filter((n) => isRule(n) && ruleName(n) === name && n !== node);
const child = (node, name) => children(node).find((c) => isRule(c) && ruleName(c) === name);
function ancestor(node, names) {
    for (let p = node.parent; p; p = p.parent) if (names.has(ruleName(p))) return p;
    return null;
}
const terminals = (node) => [...walk(node)].filter((n) => n.symbol && n.symbol.startIndex >= 0 && n.symbol.type !== runtime.Token.EOF);
const startOf = (node) => (node.symbol ? node.symbol.startIndex : node.start.startIndex);
const sourceText = (text, node) => {
    const s = node.symbol ? node.symbol : node.start;
    const e = node.symbol ? node.symbol : node.stop;
    return e && s ? text.substring(s.startIndex, e.stopIndex + 1) : '';
};

module.exports = {
    load, parse, tokens, ruleName, children, walk, descendants, child, ancestor, terminals, startOf, sourceText, isRule,
};
