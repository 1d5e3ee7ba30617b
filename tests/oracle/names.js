'use strict';
// The names an Oracle statement uses, held to the Oracle schema: the objects the library's own
// changes create (server/oracle/contract), those the plant's ERP provides (server/oracle/erp_objects.txt)
// and Oracle's own dictionary (oracle_dictionary.txt beside this file). Tables, views, sequences and
// the routines of the product's schemas must exist with the same spelling; so must every column an
// SQL statement names, where its table is known.
const g = require('./grammar');

const SCHEMAS = new Set(['KAVRO', 'KAVRO_FIS', 'KAVRO_MAT', 'KAVRO_VEN', 'KAVRO_PCP', 'KAVRO_PEC']);
const PSEUDO = new Set(['ROWNUM', 'ROWID', 'LEVEL', 'SYSDATE', 'SYSTIMESTAMP', 'USER', 'UID', 'CURRENT_DATE',
    'CURRENT_TIMESTAMP', 'LOCALTIMESTAMP', 'NULL', 'DBTIMEZONE', 'SESSIONTIMEZONE', 'ORA_ROWSCN', 'TRUE', 'FALSE',
    'CONNECT_BY_ISLEAF', 'CONNECT_BY_ISCYCLE', 'SQLCODE', 'SQLERRM']);
const SEQUENCE_MEMBERS = new Set(['NEXTVAL', 'CURRVAL']);
const STOP_AT_QUERY = (n) => /^(select_statement|subquery|query_block)$/.test(g.ruleName(n));

// An identifier as Oracle stores it: upper case unless quoted.
const normal = (s) => (/^".*"$/.test(s) ? s.slice(1, -1) : s.toUpperCase());

class Schema {
    constructor() {
        this.objects = new Map();  // OWNER.NAME, or NAME for Oracle's public names -> { kind, members, origin }
    }
    add(name, kind, members, origin) {
        const key = name;
        const o = this.objects.get(key) || { kind, members: new Set(), origin, declared: false };
        if (members === null) o.open = true;
        else for (const m of members) o.members.add(m);
        if (kind) o.kind = kind;
        this.objects.set(key, o);
        return o;
    }
    get(name) { return this.objects.get(name); }

    // The list files: "KIND OWNER.NAME" lines, each followed by lines that begin with blanks and
    // hold the object's columns (or a package's routines and variables); "#" begins a comment.
    readList(content, origin, errors, file) {
        let current = null;
        content.split('\n').forEach((line, i) => {
            const text = line.replace(/(^|\s)#.*/, '');
            if (!text.trim()) return;
            if (/^\s/.test(text)) {
                if (!current) { errors.push({ file, line: i + 1, message: 'members without an object above them' }); return; }
                for (const m of text.trim().split(/\s+/)) current.members.add(m);
                return;
            }
            const m = text.trim().match(/^(table|view|sequence|package|procedure|function|type|role|synonym)\s+([A-Z0-9_$#.]+)$/);
            if (!m) { errors.push({ file, line: i + 1, message: `not "KIND OWNER.NAME": ${text.trim()}` }); current = null; return; }
            if (this.objects.has(m[2]) && this.objects.get(m[2]).origin === origin) {
                errors.push({ file, line: i + 1, message: `${m[2]} is listed twice` });
            }
            current = this.add(m[2], m[1], [], origin);
        });
    }

    // What a statement of the library's changes creates or adds.
    learn(text, tree) {
        const src = (n) => g.sourceText(text, n);
        for (const node of g.walk(tree)) {
            if (!g.isRule(node)) continue;
            const rule = g.ruleName(node);
            if (rule === 'create_table') {
                const name = parts(src(g.child(node, 'tableview_name'))).join('.');
                const cols = g.descendants(node, 'column_definition').map((c) => normal(src(g.child(c, 'column_name'))));
                this.add(name, 'table', cols, 'contract');
            } else if (rule === 'alter_table') {
                const name = parts(src(g.child(node, 'tableview_name'))).join('.');
                const cols = g.descendants(node, 'column_definition').map((c) => normal(src(g.child(c, 'column_name'))));
                const o = this.get(name);
                if (o) for (const c of cols) o.members.add(c);
            } else if (rule === 'create_sequence') {
                this.add(parts(src(g.child(node, 'sequence_name'))).join('.'), 'sequence', [], 'contract');
            } else if (rule === 'create_view') {
                const name = parts(src(g.child(node, 'tableview_name'))).join('.');
                const q = g.descendants(node, 'query_block')[0];
                const cols = q ? selectNames(text, q) : null;
                this.add(name, 'view', cols, 'contract');
            } else if (/^create_(procedure|function)_body$/.test(rule)) {
                const n = g.child(node, rule === 'create_procedure_body' ? 'procedure_name' : 'function_name');
                if (n) this.add(parts(src(n)).join('.'), rule === 'create_procedure_body' ? 'procedure' : 'function', [], 'contract');
            }
        }
    }
}

function parts(name) {
    const out = [];
    const re = /"[^"]*"|[^."\s]+/g;
    let m;
    while ((m = re.exec(name))) out.push(normal(m[0]));
    return out;
}

// The names of a query block's columns; null when one of them is "*".
function selectNames(text, queryBlock) {
    const list = g.child(queryBlock, 'selected_list');
    if (!list) return null;
    const names = [];
    for (const c of g.children(list)) {
        if (c.symbol) {
            if (g.sourceText(text, c) === '*') return null;
            continue;
        }
        if (g.ruleName(c) !== 'select_list_elements') continue;
        const alias = g.child(c, 'column_alias');
        if (alias) {
            const id = g.children(alias).find((x) => g.isRule(x));
            names.push(normal(g.sourceText(text, id || alias).replace(/^AS\s+/i, '')));
            continue;
        }
        if (g.children(c).some((x) => x.symbol && g.sourceText(text, x) === '*')) return null;
        const refs = [...g.walk(c)].filter((x) => g.isRule(x) && /^(variable_name|general_element)$/.test(g.ruleName(x)));
        const whole = g.sourceText(text, c).trim();
        if (refs.length && g.sourceText(text, refs[0]).trim() === whole) names.push(parts(whole).pop());
    }
    return names;
}

// Names declared by the PL/SQL around the SQL: variables, parameters, cursors, loop records.
function locals(text, tree) {
    const out = new Set();
    const add = (n) => { if (n) out.add(normal(g.sourceText(text, n))); };
    for (const node of g.walk(tree)) {
        if (!g.isRule(node)) continue;
        switch (g.ruleName(node)) {
            case 'variable_declaration': case 'cursor_declaration': case 'exception_declaration':
            case 'type_declaration': case 'subtype_declaration': case 'procedure_body': case 'function_body':
                add(g.child(node, 'identifier')); break;
            case 'parameter': case 'parameter_spec': add(g.child(node, 'parameter_name')); break;
            case 'cursor_loop_param': add(g.child(node, 'record_name') || g.child(node, 'index_name')); break;
            default: break;
        }
    }
    return out;
}

// Checks the names of one statement (TEXT its source string, TREE its parse). ERRORS gets
// { offset, message }.
function check(schema, text, tree, errors) {
    const src = (n) => g.sourceText(text, n);
    const declared = locals(text, tree);
    const created = new Set();
    for (const n of g.walk(tree)) {
        if (!g.isRule(n)) continue;
        const r = g.ruleName(n);
        if (r === 'create_table' || r === 'create_view') created.add(parts(src(g.child(n, 'tableview_name'))).join('.'));
        if (r === 'create_sequence') created.add(parts(src(g.child(n, 'sequence_name'))).join('.'));
    }
    const known = (name) => schema.get(name) || (created.has(name) ? { kind: 'table', open: true, members: new Set() } : null);
    const describe = (name) => {
        const bare = name.split('.').pop();
        const hint = name.includes('.') && schema.get(bare) ? ` (Oracle's is ${bare}, without a schema)` : '';
        return `${name} is no object of server/oracle/contract nor of server/oracle/erp_objects.txt${hint}`;
    };

    // The source a table reference stands for: { alias, name, columns (Set) or null when unknown }.
    const source = (node, scope) => {
        const aliasNode = g.child(node, 'table_alias');
        let alias = aliasNode ? normal(src(g.children(aliasNode).find((x) => g.isRule(x)) || aliasNode)) : null;
        const dml = g.descendants(node, 'dml_table_expression_clause', STOP_AT_QUERY)[0] || node;
        const view = g.children(dml).find((c) => g.isRule(c) && /^(select_statement|subquery)$/.test(g.ruleName(c)));
        if (view) {
            const q = g.descendants(view, 'query_block')[0];
            return { alias, name: null, columns: q ? setOrNull(selectNames(text, q)) : null };
        }
        if (g.child(dml, 'table_collection_expression')) return { alias, name: null, columns: new Set(['COLUMN_VALUE']) };
        const tv = g.child(dml, 'tableview_name');
        if (!tv) return { alias, name: null, columns: null };
        const p = parts(src(tv));
        const name = p.join('.');
        alias = alias || p[p.length - 1];
        if (p.length === 1) {
            for (let s = scope; s; s = s.parent) if (s.ctes && s.ctes.has(name)) return { alias, name, columns: s.ctes.get(name) };
        }
        const o = known(name);
        return { alias, name, columns: o && !o.open ? o.members : null };
    };
    const setOrNull = (a) => (a ? new Set(a) : null);

    const checkObject = (node, scope) => {
        const p = parts(src(node));
        const name = p.join('.');
        if (p.length === 1) {
            for (let s = scope; s; s = s.parent) if (s.ctes && s.ctes.has(name)) return;
            if (!known(name)) errors.push({ offset: g.startOf(node), message: `${name} has no schema and is no object of Oracle's dictionary` });
            return;
        }
        if (SCHEMAS.has(p[0]) && !known(p.slice(0, 2).join('.'))) errors.push({ offset: g.startOf(node), message: describe(p.slice(0, 2).join('.')) });
    };

    const checkRef = (node, p, called, scope, inOrderBy) => {
        const at = g.startOf(node);
        if (SCHEMAS.has(p[0])) {
            if (p.length < 2) return;
            const name = p.slice(0, 2).join('.');
            const o = known(name);
            if (!o) { errors.push({ offset: at, message: describe(name) }); return; }
            if (p.length >= 3 && !o.open) {
                const m = p[2];
                if (o.kind === 'sequence' ? !SEQUENCE_MEMBERS.has(m) : o.members.size && !o.members.has(m)) {
                    errors.push({ offset: at, message: `${name} has no ${o.kind === 'table' || o.kind === 'view' ? 'column' : 'member'} ${m}` });
                }
            }
            return;
        }
        if (called || !scope.sql) return;
        if (p.length === 1) {
            const n = p[0];
            if (declared.has(n) || PSEUDO.has(n)) return;
            const names = [];
            for (let s = scope; s; s = s.parent) {
                for (const so of s.sources || []) {
                    if (!so.columns || so.columns.has(n)) return;
                    names.push(so.name || so.alias);
                }
                if (inOrderBy && s.selectNames && s.selectNames.has(n)) return;
                if (s.selectNames === null && inOrderBy) return;
            }
            if (names.length) errors.push({ offset: at, message: `no column ${n} in ${names.join(', ')}` });
            else errors.push({ offset: at, message: `${n} is no column, variable or parameter here` });
            return;
        }
        if (p.length === 2) {
            const [q, c] = p;
            for (let s = scope; s; s = s.parent) {
                for (const so of s.sources || []) {
                    if (so.alias !== q) continue;
                    if (so.columns && !so.columns.has(c)) {
                        errors.push({ offset: at, message: `${so.name || q} has no column ${c}` });
                    }
                    return;
                }
            }
            if (declared.has(q) || q === 'SQL' || q === 'SYS') return;
            if (q === ':NEW' || q === ':OLD') return;
            errors.push({ offset: at, message: `${q} is no table or alias of this statement` });
        }
    };

    const refParts = (node) => {
        if (g.ruleName(node) === 'variable_name') return { p: parts(src(node)), called: false };
        const elems = g.children(node).filter((c) => g.isRule(c) && g.ruleName(c) === 'general_element_part');
        const all = elems.length ? elems : [node];
        const p = [];
        let called = false;
        for (const e of all) {
            const id = g.children(e).filter((c) => g.isRule(c) && g.ruleName(c) === 'id_expression');
            for (const i of id) p.push(normal(src(i)));
            if (g.child(e, 'function_argument') || g.child(e, 'function_argument_analytic')) called = true;
        }
        return { p, called };
    };

    const visit = (node, scope, inOrderBy) => {
        if (node.symbol) return;
        const rule = g.ruleName(node);
        if (rule === 'query_block' || rule === 'update_statement' || rule === 'delete_statement' || rule === 'merge_statement') {
            const inner = { parent: scope, sql: true, sources: [], selectNames: undefined };
            if (rule === 'query_block') {
                const from = g.child(node, 'from_clause');
                if (from) for (const t of g.descendants(from, 'table_ref_aux', STOP_AT_QUERY)) inner.sources.push(source(t, scope));
                inner.selectNames = setOrNull(selectNames(text, node));
            } else if (rule === 'merge_statement') {
                const target = g.child(node, 'tableview_name');
                const alias = g.child(node, 'table_alias');
                const p = parts(src(target));
                const o = known(p.join('.'));
                const targetSource = { alias: alias ? normal(src(g.children(alias).find((x) => g.isRule(x)))) : p[p.length - 1], name: p.join('.'), columns: o && !o.open ? o.members : null };
                inner.sources.push(targetSource);
                const using = g.child(node, 'selected_tableview');
                if (using) inner.sources.push(source(using, scope));
                for (const el of g.descendants(node, 'merge_element')) {
                    const c = normal(src(g.child(el, 'column_name')));
                    if (targetSource.columns && !targetSource.columns.has(c)) errors.push({ offset: g.startOf(el), message: `${targetSource.name} has no column ${c}` });
                }
                const ins = g.child(node, 'merge_insert_clause');
                if (ins) checkColumns(ins, targetSource);
            } else {
                const ref = g.child(node, 'general_table_ref');
                if (ref) inner.sources.push(source(ref, scope));
                if (rule === 'update_statement') {
                    for (const cb of g.descendants(node, 'column_based_update_set_clause', STOP_AT_QUERY)) {
                        for (const cn of g.descendants(cb, 'column_name', STOP_AT_QUERY)) checkColumn(cn, inner.sources[0]);
                    }
                }
            }
            for (const c of g.children(node)) visit(c, inner, false);
            return;
        }
        if (rule === 'single_table_insert') {
            const into = g.child(node, 'insert_into_clause');
            const ref = into && g.child(into, 'general_table_ref');
            if (ref) {
                const target = source(ref, scope);
                checkColumns(into, target);
            }
            for (const c of g.children(node)) visit(c, { parent: scope, sql: true, sources: [] }, false);
            return;
        }
        if (rule === 'subquery_factoring_clause') {
            scope.ctes = scope.ctes || new Map();
            for (const f of g.descendants(node, 'factoring_element')) {
                const q = g.descendants(f, 'query_block')[0];
                scope.ctes.set(normal(src(g.child(f, 'query_name'))), q ? setOrNull(selectNames(text, q)) : null);
            }
        }
        if (rule === 'select_statement' || rule === 'data_manipulation_language_statements') {
            // the WITH of a statement is seen by all its query blocks
            const own = { parent: scope, sql: scope.sql, sources: [], selectNames: undefined };
            for (const c of g.children(node)) visit(c, own, inOrderBy);
            return;
        }
        if (rule === 'tableview_name') {
            const p = g.ruleName(node.parent);
            if (!/^(create_table|create_view|select_list_elements)$/.test(p)) checkObject(node, scope);
            return;
        }
        if (rule === 'routine_name') {
            checkRef(node, parts(src(node)), true, scope, inOrderBy);
            return;
        }
        if (rule === 'sequence_name' && g.ruleName(node.parent) === 'create_sequence') return;
        if (rule === 'variable_name' || rule === 'general_element') {
            const { p, called } = refParts(node);
            checkRef(node, p, called, scope, inOrderBy);
            if (rule === 'general_element') {
                for (const a of g.descendants(node, 'function_argument')) for (const c of g.children(a)) visit(c, scope, inOrderBy);
            }
            return;
        }
        if (rule === 'order_by_clause') {
            for (const c of g.children(node)) visit(c, scope, true);
            return;
        }
        for (const c of g.children(node)) visit(c, scope, inOrderBy);
    };
    const checkColumn = (cn, target) => {
        const p = parts(src(cn));
        const c = p[p.length - 1];
        if (target && target.columns && !target.columns.has(c)) errors.push({ offset: g.startOf(cn), message: `${target.name} has no column ${c}` });
    };
    const checkColumns = (node, target) => {
        const list = g.descendants(node, 'paren_column_list', STOP_AT_QUERY)[0];
        if (!list) return;
        for (const cn of g.descendants(list, 'column_name')) checkColumn(cn, target);
    };

    visit(tree, { parent: null, sql: false, sources: [] }, false);
}

module.exports = { Schema, check, SCHEMAS };
