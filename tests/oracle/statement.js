'use strict';
// One statement as the server receives it (OCI from the library, SQL*Plus's buffer from a script,
// EXECUTE IMMEDIATE from a block): its syntax by the grammar, what the grammar lets through and the
// server refuses, and the SQL held in EXECUTE IMMEDIATE strings.
const g = require('./grammar');
const { literal } = require('./texts');

const PLSQL_UNITS = new Set(['anonymous_block', 'create_function_body', 'create_procedure_body', 'create_package',
    'create_package_body', 'create_trigger', 'create_type']);
const PLSQL_START = /^\s*(DECLARE\b|BEGIN\b|<<|CREATE\s+(OR\s+REPLACE\s+)?((NON)?EDITIONABLE\s+)?(FUNCTION|PROCEDURE|PACKAGE|TRIGGER|TYPE|LIBRARY|JAVA)\b)/i;
// Statements of SQL (a token under one of these is in SQL, not in PL/SQL).
const SQL_RULES = new Set(['data_manipulation_language_statements', 'query_block', 'create_table', 'alter_table',
    'create_view', 'create_index', 'create_sequence', 'update_statement', 'delete_statement', 'insert_statement',
    'merge_statement', 'select_statement']);
const INTERVAL_UNITS = new Set(['YEAR', 'MONTH', 'DAY', 'HOUR', 'MINUTE', 'SECOND']);
// Functions of PostgreSQL that Oracle does not have; the grammar takes any name for a function.
const POSTGRESQL_FUNCTIONS = new Map([
    ['NOW', 'SYSDATE or SYSTIMESTAMP'], ['CLOCK_TIMESTAMP', 'SYSTIMESTAMP'], ['STATEMENT_TIMESTAMP', 'SYSTIMESTAMP'],
    ['TRANSACTION_TIMESTAMP', 'SYSTIMESTAMP'], ['STRING_AGG', 'LISTAGG'], ['ARRAY_AGG', 'COLLECT'],
    ['GENERATE_SERIES', 'CONNECT BY LEVEL'], ['TO_REGCLASS', 'ALL_OBJECTS'], ['CURRENT_SETTING', 'SYS_CONTEXT'],
    ['SET_CONFIG', 'DBMS_SESSION.SET_CONTEXT'], ['GEN_RANDOM_UUID', 'SYS_GUID'], ['DATE_TRUNC', 'TRUNC'],
    ['STRPOS', 'INSTR'], ['SPLIT_PART', 'REGEXP_SUBSTR'], ['LEFT', 'SUBSTR'], ['RIGHT', 'SUBSTR'],
    ['BOOL_AND', 'MIN'], ['BOOL_OR', 'MAX'], ['UNNEST', 'TABLE()'], ['NUM_NONNULLS', 'NVL2'],
    ['CONCAT_WS', '||'], ['AGE', 'MONTHS_BETWEEN'],
]);
const MAX_IDENTIFIER_BYTES = 128;  // Oracle 12.2 and later (30 before)

const isPlsqlText = (text) => PLSQL_START.test(text);

// Checks TEXT (a Text) as one statement. Returns { tree, errors: [{offset, message}], dynamic: [Text] }.
// Statements the grammar does not know, each held to its form here.
const OUTSIDE_GRAMMAR = [
    /^\s*CREATE\s+ROLE\s+[A-Za-z][\w$#]{0,127}(\s+NOT\s+IDENTIFIED)?\s*$/i,
];

function check(text, options = {}) {
    const errors = [];
    const raw = text.text;
    if (OUTSIDE_GRAMMAR.some((re) => re.test(raw))) return { tree: null, errors, dynamic: [] };
    const plsql = isPlsqlText(raw);
    const toks = g.tokens(raw);
    if (toks.length === 0) return { tree: null, errors: [{ offset: 0, message: 'an empty statement' }], dynamic: [] };
    const last = toks[toks.length - 1];
    let parseText = raw;
    if (!plsql) {
        if (last.text === ';') {
            errors.push({ offset: last.start, message: `a ";" after the statement: the server refuses it (ORA-00911)${options.terminatorNote || ''}` });
        } else {
            parseText = raw + ';';  // the grammar wants a ";" after DDL
        }
    } else if (last.text === '/') {
        errors.push({ offset: last.start, message: '"/" is a line of SQL*Plus: sent to the server it is part of the block (PLS-00103)' });
    } else if (last.text !== ';') {
        errors.push({ offset: last.start, message: 'a PL/SQL block ends with "END;"' });
    }
    const { tree, errors: syntax } = g.parse(parseText);
    for (const e of syntax) errors.push({ offset: Math.min(e.offset, raw.length), message: e.message });
    if (syntax.length === 0) {
        const units = g.children(tree).filter((c) => g.isRule(c));
        if (units.length !== 1) {
            const second = units[1] || units[0];
            errors.push({ offset: g.startOf(second), message: `${units.length} statements in one text: the server takes one` });
        } else if (g.ruleName(units[0]) === 'sql_plus_command') {
            errors.push({ offset: g.startOf(units[0]), message: 'a command of SQL*Plus, not a statement' });
        }
        tokenChecks(raw, tree, errors);
    }
    return { tree, errors, dynamic: syntax.length === 0 ? dynamicSql(text, tree) : [] };
}

// What the grammar accepts and the server does not.
function tokenChecks(raw, tree, errors) {
    const terms = g.terminals(tree).filter((t) => t.symbol.startIndex < raw.length);
    const text = (t) => raw.substring(t.symbol.startIndex, t.symbol.stopIndex + 1);
    const inSql = (t) => g.ancestor(t, SQL_RULES) !== null;
    for (let i = 0; i < terms.length; i++) {
        const t = terms[i];
        const word = text(t).toUpperCase();
        const next = terms[i + 1] ? text(terms[i + 1]) : '';
        const prev = i > 0 ? text(terms[i - 1]) : '';
        const at = t.symbol.startIndex;
        const identifier = /^[A-Za-z][\w$#]*$/.test(text(t)) || /^".*"$/.test(text(t));
        if (identifier) {
            const name = text(t).replace(/^"(.*)"$/, '$1');
            if (Buffer.byteLength(name, 'utf8') > MAX_IDENTIFIER_BYTES) {
                errors.push({ offset: at, message: `the name ${text(t)} is longer than ${MAX_IDENTIFIER_BYTES} bytes (ORA-00972)` });
            }
        }
        if (word === 'INTERVAL' && /^'/.test(next)) {
            const unit = terms[i + 2] ? text(terms[i + 2]).toUpperCase() : '';
            const value = next.slice(1, -1);
            if (!INTERVAL_UNITS.has(unit)) {
                errors.push({ offset: at, message: `INTERVAL ${next} has no unit: Oracle writes INTERVAL '1' DAY (ORA-00933)` });
            } else if (!/^\s*[+-]?\d+([ :.-]\d+)*\s*$/.test(value)) {
                errors.push({ offset: at, message: `INTERVAL ${next} ${unit}: the quotes hold only the number (ORA-01867)` });
            }
        }
        if ((word === 'TRUE' || word === 'FALSE') && !/^"/.test(text(t)) && inSql(t)) {
            errors.push({ offset: at, message: `${text(t)} is no value of SQL before Oracle 23 (ORA-00904); write 1 and 0` });
        }
        if (word === 'BOOLEAN' && inSql(t) && g.ancestor(t, new Set(['datatype', 'type_spec']))) {
            errors.push({ offset: at, message: 'BOOLEAN is no type of SQL before Oracle 23 (ORA-00902); use NUMBER(1)' });
        }
        if (word === 'ILIKE') {
            errors.push({ offset: at, message: 'ILIKE is PostgreSQL\'s: Oracle writes UPPER(a) LIKE UPPER(b)' });
        }
        if (word === 'IF' && /^(NOT|EXISTS)$/i.test(next) && /^(TABLE|VIEW|INDEX|SEQUENCE|USER|ROLE)$/i.test(prev)) {
            errors.push({ offset: at, message: 'IF [NOT] EXISTS is not Oracle\'s before 23 (ORA-00922)' });
        }
        if (next === '(' && POSTGRESQL_FUNCTIONS.has(word) && prev !== '.' && inSql(t)) {
            errors.push({ offset: at, message: `${text(t)}() is a function of PostgreSQL; on Oracle: ${POSTGRESQL_FUNCTIONS.get(word)}` });
        }
    }
    // RETURNING ... without INTO returns nowhere in a statement sent by itself.
    for (const node of g.walk(tree)) {
        if (!g.isRule(node) || !/^(update_statement|delete_statement|single_table_insert)$/.test(g.ruleName(node))) continue;
        const ret = g.descendants(node, 'static_returning_clause')[0];
        if (ret && !g.descendants(ret, 'into_clause').length) {
            errors.push({ offset: g.startOf(ret), message: 'RETURNING without INTO: Oracle returns into variables only (ORA-00925)' });
        }
    }
}

// The SQL of EXECUTE IMMEDIATE: a string literal given to it, or given to a routine of the block
// whose parameter it runs (executa('CREATE TABLE ...')).
function dynamicSql(text, tree) {
    const out = [];
    const literalOf = (expr) => {
        const terms = g.terminals(expr);
        if (terms.length !== 1) return null;
        const s = text.text.substring(terms[0].symbol.startIndex, terms[0].symbol.stopIndex + 1);
        if (!/^[nNqQ]?'/.test(s) && !/^[nN][qQ]'/.test(s)) return null;
        return literal(text, terms[0].symbol.startIndex, terms[0].symbol.stopIndex);
    };
    const runners = new Set();
    for (const body of g.descendants(tree, 'procedure_body')) {
        const name = g.child(body, 'identifier');
        const params = g.descendants(body, 'parameter').map((p) => g.sourceText(text.text, g.child(p, 'parameter_name')).toUpperCase());
        for (const ex of g.descendants(body, 'execute_immediate')) {
            const expr = g.children(ex).find((c) => g.isRule(c) && g.ruleName(c) === 'expression');
            if (expr && params.includes(g.sourceText(text.text, expr).toUpperCase()) && name) {
                runners.add(g.sourceText(text.text, name).toUpperCase());
            }
        }
    }
    for (const ex of g.descendants(tree, 'execute_immediate')) {
        const expr = g.children(ex).find((c) => g.isRule(c) && g.ruleName(c) === 'expression');
        const lit = expr && literalOf(expr);
        if (lit) out.push(lit);
    }
    if (runners.size) {
        const calls = [...g.descendants(tree, 'procedure_call'), ...g.descendants(tree, 'function_call')];
        for (const call of calls) {
            const routine = g.child(call, 'routine_name');
            const fa = g.child(call, 'function_argument');
            const args = fa ? g.children(fa).filter((c) => g.isRule(c) && g.ruleName(c) === 'argument') : [];
            if (!routine || args.length !== 1 || !runners.has(g.sourceText(text.text, routine).toUpperCase())) continue;
            const lit = literalOf(args[0]);
            if (lit) out.push(lit);
        }
    }
    return out;
}

module.exports = { check, isPlsqlText, PLSQL_UNITS, SQL_RULES };
