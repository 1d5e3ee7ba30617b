'use strict';
// The Oracle texts of the library, checked without an Oracle server:
//   * each statement of the catalog (sql/oracle/**) as the one statement OCI receives;
//   * each script of server/oracle as SQL*Plus cuts it into statements, and the files it runs;
//   * the SQL of every EXECUTE IMMEDIATE string;
//   * what the grammar lets through and Oracle refuses (a token check), and the least version:
//     Oracle 12.2 (names of up to 128 bytes, identity columns);
//   * the tables, views, sequences, columns and routines every statement names, against the
//     library's changes (server/oracle/contract), the ERP's objects (server/oracle/erp_objects.txt)
//     and Oracle's dictionary (oracle_dictionary.txt here);
//   * and, in the same run, that known-bad texts are refused (known_bad.js).
// It prints one line per failing file (file:line:column: what) and a closing count.
//
//   node --allow-natives-syntax check.js --grammar NODE_MODULES --source SOURCE_TREE
const fs = require('fs');
const path = require('path');
const g = require('./grammar');
const { Text } = require('./texts');
const sqlplus = require('./sqlplus');
const statement = require('./statement');
const names = require('./names');

function option(name) {
    const i = process.argv.indexOf(name);
    return i > 0 ? process.argv[i + 1] : undefined;
}
const grammarDir = option('--grammar');
const sourceDir = option('--source');
if (!grammarDir || !sourceDir) {
    console.error('usage: node --allow-natives-syntax check.js --grammar NODE_MODULES --source SOURCE_TREE');
    process.exit(2);
}
g.load(grammarDir);

function files(dir, ext) {
    if (!fs.existsSync(dir)) return [];
    const out = [];
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
        const p = path.join(dir, e.name);
        if (e.isDirectory()) out.push(...files(p, ext));
        else if (e.name.endsWith(ext)) out.push(p);
    }
    return out.sort();
}
const rel = (p) => path.relative(sourceDir, p);

// Every statement checked: { text: Text, tree, origin }, and the errors per file.
class Run {
    constructor(schema) {
        this.schema = schema;
        this.errors = new Map();  // file -> [ "line:col: message" ]
        this.statements = [];
        this.counts = { catalog: 0, scripts: 0, script: 0, dynamic: 0 };
    }
    fail(text, offset, message) {
        const where = text.where(offset);
        const file = where.replace(/:\d+:\d+$/, '');
        if (!this.errors.has(file)) this.errors.set(file, []);
        this.errors.get(file).push(`${where}: ${message}`);
    }
    // One statement as the server receives it, then the SQL of its EXECUTE IMMEDIATE strings.
    statement(text, origin, options) {
        const r = statement.check(text, options);
        for (const e of r.errors) this.fail(text, e.offset, origin === 'dynamic' ? `in EXECUTE IMMEDIATE: ${e.message}` : e.message);
        if (r.tree && r.errors.length === 0) this.statements.push({ text, tree: r.tree, origin });
        this.counts[origin]++;
        for (const d of r.dynamic) this.statement(d, 'dynamic');
        return r;
    }
    catalogFile(file, content) {
        const text = Text.ofFile(file, content).trimEnd();
        this.statement(text, 'catalog', { terminatorNote: '; a catalog file holds the statement alone' });
    }
    script(file, content, vars, positional) {
        const r = sqlplus.split(Text.ofFile(file, content), vars, positional);
        for (const e of r.errors) this.fail(e.at, e.offset, e.message);
        for (const s of r.statements) this.statement(s.text, 'script');
        this.counts.scripts++;
        return r;
    }
    names() {
        for (const s of this.statements) {
            const errors = [];
            names.check(this.schema, s.text.text, s.tree, errors);
            for (const e of errors) this.fail(s.text, e.offset, e.message);
        }
    }
}

function schemaFrom(run) {
    // the library's scripts: what their statements (and their EXECUTE IMMEDIATE strings) create
    for (const s of run.statements) {
        if (!/^server\/oracle\//.test(s.text.file)) continue;
        run.schema.learn(s.text.text, s.tree);
    }
}

function main() {
    const started = Date.now();
    const listErrors = [];
    const schema = new names.Schema();
    const erpFile = path.join(sourceDir, 'server/oracle/erp_objects.txt');
    const dictFile = path.join(__dirname, 'oracle_dictionary.txt');
    schema.readList(fs.readFileSync(dictFile, 'utf8'), 'oracle', listErrors, rel(dictFile) || dictFile);
    if (fs.existsSync(erpFile)) schema.readList(fs.readFileSync(erpFile, 'utf8'), 'erp', listErrors, rel(erpFile));
    else listErrors.push({ file: rel(erpFile), line: 1, message: 'missing: the objects of the ERP the statements use' });

    const run = new Run(schema);
    const catalog = files(path.join(sourceDir, 'sql/oracle'), '.sql');
    for (const f of catalog) run.catalogFile(rel(f), fs.readFileSync(f, 'utf8'));

    // The scripts: each on its own, its &NAME values from its own DEFINEs and from the scripts that
    // run it with @@ (their DEFINEs and arguments).
    const serverDir = path.join(sourceDir, 'server/oracle');
    const scripts = files(serverDir, '.sql');
    const contents = new Map(scripts.map((f) => [f, fs.readFileSync(f, 'utf8')]));
    const first = new Map();
    for (const f of scripts) first.set(f, sqlplus.split(Text.ofFile(rel(f), contents.get(f)), new Map(), []));
    const callers = new Map();  // callee -> { vars, args }
    for (const [f, r] of first) {
        for (const c of r.calls) {
            if (c.file.includes('&')) continue;
            const callee = path.resolve(c.relative ? path.dirname(f) : process.cwd(), c.file);
            if (!contents.has(callee)) {
                run.fail(c.at, 0, `runs ${c.file}, which is not in ${rel(path.dirname(f))}`);
                continue;
            }
            if (!callers.has(callee)) callers.set(callee, { vars: new Map(r.defines), args: c.args });
        }
    }
    for (const f of scripts) {
        const caller = callers.get(f);
        run.script(rel(f), contents.get(f), caller ? caller.vars : new Map(), caller ? caller.args : []);
    }
    schemaFrom(run);
    run.names();

    // the known-bad texts: each must be refused, for its reason
    const knownBad = require('./known_bad');
    let refused = 0;
    const accepted = [];
    for (const k of knownBad) {
        const probe = new Run(schema);
        const file = `(known-bad: ${k.name})`;
        if (k.kind === 'catalog') probe.catalogFile(file, k.text);
        else probe.script(file, k.text, new Map(), []);
        probe.names();
        const messages = [...probe.errors.values()].flat();
        if (messages.some((m) => k.expect.test(m))) refused++;
        else accepted.push(`${file}: not refused as it must be (${k.expect})${messages.length ? `; said: ${messages[0]}` : ''}`);
    }

    for (const e of listErrors) console.log(`FAIL ${e.file}:${e.line}: ${e.message}`);
    for (const [file, list] of [...run.errors].sort()) {
        console.log(`FAIL ${list[0]}${list.length > 1 ? ` (and ${list.length - 1} more: ${list.slice(1).join(' | ')})` : ''}`);
    }
    for (const a of accepted) console.log(`FAIL ${a}`);
    const checked = catalog.length + scripts.length;
    const failing = run.errors.size + (listErrors.length ? 1 : 0);
    console.log(`Oracle texts: ${catalog.length} catalog statements, ${scripts.length} SQL*Plus scripts`
        + ` (${run.counts.script} statements), ${run.counts.dynamic} EXECUTE IMMEDIATE statements;`
        + ` ${knownBad.length} known-bad texts, ${refused} refused; ${((Date.now() - started) / 1000).toFixed(1)} s`);
    console.log(`oracle_texts: ${checked - run.errors.size + refused} passed, ${failing + accepted.length} failed`);
    process.exit(failing + accepted.length ? 1 : 0);
}

main();
