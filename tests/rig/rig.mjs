// The rig for tests that need Node (a browser, a server); it mirrors the headers beside it.
// Run under tools/in-wine. Whatever takes the test `t` is stopped when that test ends.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import { isDeepStrictEqual } from 'node:util';

export const PATIENCE_MS = 20_000;
const LINES_SHOWN_ON_FAILURE = 60;
const STARTS_LOST_TO_WINE = 3;
// When Wine cannot lay out a new process, it ends at once with this code, before any of the
// program's code has run, and says so in this line if at all. tools/in-wine makes that rare.
const LOST_AT_START = 1;
const WINE_LOST_IT = 'wine: failed to map the shared user data';
// A start that Wine lost has ended by then; a program that fails later has run.
const LOST_WITHIN_MS = 1000;
const ENGINE_READY = '[启动] ▶ 开始监听';

export const driveC = path.join(process.env.WINEPREFIX, 'drive_c');
export const standinFile = (name) => path.join(driveC, 'standins', name);
export const windowsPath = (file) => `C:\\${path.relative(driveC, file).replaceAll('/', '\\')}`;

// The programs of the running test, whose last lines a failed wait shows.
const programs = new Set();
const lastLines = () => [...programs].map((program) => program.tail()).join('');
const failure = (message) => new assert.AssertionError({ message: `${message}${lastLines()}` });

/**
 * Asks until `condition` gives something truthy, and returns that. What `explain` finds out once
 * the patience is over goes into the failure, whose message is made only then: a reporter prints
 * the stack, which keeps the message it was made with.
 */
export async function eventually(condition, what = String(condition), explain = async () => '') {
  for (const deadline = performance.now() + PATIENCE_MS; ; await sleep(10)) {
    const value = await condition();
    if (value) return value;
    if (performance.now() > deadline) {
      const found = await explain().catch((error) => `(what went wrong could not be found: ${error.message})`);
      throw failure(`waited in vain for ${what}${found ? `\n${found}` : ''}`);
    }
  }
}

/**
 * What the threads of the processes with these Windows ids are doing, as Wine's debugger sees them:
 * each thread's backtrace by the thread's id. It holds each running program still for a moment.
 */
export async function backtraces(...processes) {
  const debug = spawn('wine', ['winedbg', '--command', 'bt all'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let output = '';
  debug.stdout.on('data', (bytes) => (output += bytes));
  await within(once(debug, 'exit'), () => 'winedbg to show the backtraces').finally(() => debug.kill('SIGKILL'));
  const stacks = new Map();
  for (const block of output.split(/\n(?=Backtracing for thread )/)) {
    const [, thread, process] = /^Backtracing for thread ([0-9a-f]+) in process ([0-9a-f]+)/.exec(block) ?? [];
    if (!processes.includes(Number.parseInt(process, 16))) continue;
    // The debugger may garble the program's path, so the frames follow the ids alone.
    const frames = block.slice(block.indexOf('\n', block.indexOf('Backtrace:')) + 1).trimEnd();
    const [threadId, processId] = [thread, process].map((id) => Number.parseInt(id, 16));
    stacks.set(threadId, `thread ${threadId} of process ${processId}:\n${named(frames)}`);
  }
  return stacks;
}

// The debugger knows no function of the programs built here; their tables of symbols do.
const symbolTables = new Map();
function symbolsOf(module) {
  if (symbolTables.has(module)) return symbolTables.get(module);
  const folders = [path.join(driveC, 'stage'), path.join(driveC, 'standins')];
  const file = folders.flatMap((folder) => fs.readdirSync(folder, { recursive: true }).map((name) => path.join(folder, name)))
    .find((name) => /\.(exe|dll)$/i.test(name) && path.parse(name).name.toLowerCase() === module.toLowerCase());
  const tool = (name, ...args) => execFileSync(`x86_64-w64-mingw32-${name}`, [...args, file], { encoding: 'utf8', maxBuffer: 1 << 26 });
  // Each function and variable by its offset from the start of the image, in order.
  const table = file && (() => {
    const base = BigInt(`0x${/^ImageBase\s+([0-9a-f]+)/m.exec(tool('objdump', '-p'))[1]}`);
    return tool('nm', '-C', '--defined-only').split('\n').map((line) => /^([0-9a-f]+) [tTdDbBrR] (.*)$/.exec(line))
      .filter(Boolean).map(([, address, name]) => [BigInt(`0x${address}`) - base, name]).sort(([a], [b]) => (a < b ? -1 : a > b));
  })();
  symbolTables.set(module, table);
  return table;
}

/** The function or variable of a program built here at an offset from the start of its image. */
export function symbolAt(module, offset) {
  const address = BigInt(offset);
  const found = symbolsOf(module.replace(/\.(exe|dll)$/i, ''))?.findLast(([start]) => start <= address);
  return found && `${found[1]}+0x${(address - found[0]).toString(16)}`;
}

function named(frames) {
  return frames.replace(/ in ([\w.-]+) \(\+0x([0-9a-f]+)\)/g, (text, module, offset) => {
    const symbol = symbolAt(module, `0x${offset}`);
    return symbol ? ` ${symbol} in ${module}` : text;
  });
}

/** Reads until the value is the expected one. */
export async function becomes(read, expected) {
  await eventually(async () => isDeepStrictEqual(await read(), expected)).catch(() => {});
  assert.deepEqual(await read(), expected);
}

/** What `promise` gives, or a failure that names `what` once the patience is over. */
export async function within(promise, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(failure(`waited in vain for ${what()}`)), PATIENCE_MS);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

/**
 * A running Windows program whose output and error lines are collected. One that Wine lost at its
 * start is started again, as in program.cpp: one that ended with Wine's word for that, or at once
 * and with nothing said. A program that fails by itself is never started again.
 */
export class Program {
  lines = [];
  #sent = [];
  #ended;
  #killed = false;
  #watchers = new Set();
  #printed = 0;

  constructor(t, file, { args = [], env = {} } = {}) {
    this.name = path.basename(file);
    this.#ended = new Promise((resolve) => {
      const start = (starts) => {
        const spawned = performance.now();
        let lostByWine = false;
        // In a session of its own: held still by SIGSTOP in the run's process group, it would be
        // ended by the kernel's SIGHUP once whatever started the run ended, leaving that group
        // with a stopped job and no parent outside it.
        this.child = spawn('wine', [windowsPath(file), ...args], { env: { ...process.env, ...env }, detached: true });
        this.child.stdin.on('error', () => {});
        for (const line of this.#sent) this.child.stdin.write(line);
        const output = [this.child.stdout, this.child.stderr].map((input) => {
          const lines = readline.createInterface({ input });
          lines.on('line', (line) => {
            if (line.startsWith(WINE_LOST_IT)) lostByWine = true;
            else this.#printed++;
            this.onLine(line);
          });
          return once(lines, 'close');
        });
        this.child.on('exit', async (code, signal) => {
          const atOnce = performance.now() - spawned < LOST_WITHIN_MS;
          // The last lines may still be on their way; its children may have inherited the pipes.
          await Promise.race([Promise.all(output), sleep(1000, null, { ref: false })]);
          const lost = code === LOST_AT_START && !this.#printed && (lostByWine || atOnce);
          if (lost && !this.#killed && starts < STARTS_LOST_TO_WINE) {
            for (const stream of this.child.stdio) stream.destroy();
            return start(starts + 1);
          }
          this.ended = { code, signal };
          this.onEnd();
          return resolve(code);
        });
      };
      start(0);
    });
    programs.add(this);
    t.after(() => this.kill());
  }

  /** Its exit code, once it has ended. */
  get exited() {
    return within(this.#ended, () => `${this.name} to end`);
  }

  onLine(line) {
    this.lines.push(line);
    for (const watcher of this.#watchers) {
      if (!line.includes(watcher.text)) continue;
      if (--watcher.left) watcher.timer.refresh();
      else watcher.resolve();
    }
  }

  onEnd() {
    for (const watcher of this.#watchers) watcher.reject(failure(`"${watcher.text}" was not printed`));
  }

  write(line) {
    // Only a start that printed nothing is made again, so only what it was sent till then is kept.
    if (!this.#printed) this.#sent.push(line);
    this.child.stdin.write(line);
  }

  count(text) {
    return this.lines.filter((line) => line.includes(text)).length;
  }

  /**
   * Waits until `times` lines contain `text`, and no longer than it runs. Each of them gives it the
   * whole patience again, so that a long job may take its time as long as it goes on.
   */
  async prints(text, times = 1) {
    const watcher = { text, left: times - this.count(text) };
    if (watcher.left <= 0) return;
    if (this.ended) throw failure(`"${text}" was not printed`);
    await new Promise((resolve, reject) => {
      const progress = () => (times > 1 ? ` (${times - watcher.left} of ${times} so far)` : '');
      const late = () => reject(failure(`waited in vain for "${text}" from ${this.name}${progress()}`));
      Object.assign(watcher, { resolve, reject, timer: setTimeout(late, PATIENCE_MS) });
      this.#watchers.add(watcher);
    }).finally(() => {
      clearTimeout(watcher.timer);
      this.#watchers.delete(watcher);
    });
  }

  end() {
    return `ended with ${this.ended.signal ?? `code ${this.ended.code}`}`;
  }

  /** Its last lines, for a failure. */
  tail() {
    const state = this.ended ? this.end() : 'running';
    const shown = this.lines.slice(-LINES_SHOWN_ON_FAILURE).map((line) => `\n  ${this.name}> ${line}`);
    return `\n${this.name}, ${state}:${shown.join('')}`;
  }

  async kill() {
    this.#killed = true;
    programs.delete(this);
    this.child.kill('SIGKILL');
    await this.#ended;
    // Its children may have inherited the pipes.
    for (const stream of this.child.stdio) stream.destroy();
  }
}

/** A stand-in that answers the commands of commands.hpp, each within the patience. */
class Commanded extends Program {
  #waiting = [];

  ask(...command) {
    const line = JSON.stringify(command);
    if (this.ended) return Promise.reject(failure(`${line}: ${this.name} has ended`));
    this.write(`${line}\n`);
    const answer = new Promise((resolve, reject) => this.#waiting.push({ resolve, reject, line }));
    // A late answer is still taken by its own ask, so that the next ones keep their order.
    return within(answer, () => `${this.name} to answer ${line}`);
  }

  onLine(line) {
    if (line.startsWith('{"reply"')) this.#waiting.shift()?.resolve(JSON.parse(line).reply);
    else if (line.startsWith('{"error"')) this.#waiting.shift()?.reject(new Error(line));
    else if (line.startsWith('{')) super.onLine(line);
  }

  onEnd() {
    super.onEnd();
    for (const { reject, line } of this.#waiting.splice(0)) reject(failure(`${line}: ${this.name} ${this.end()}`));
  }
}

/** The stand-in for Panelorix; see target.hpp. */
export class Target extends Commanded {
  /** With a title, it is some other program instead. */
  static async start(t, title) {
    const target = title
      ? new Target(t, standinFile('Bystander.exe'), { args: [title] })
      : new Target(t, standinFile('Panelorix.exe'));
    await target.ask('front', '');
    return target;
  }

  received() {
    const tagged = this.lines.map(JSON.parse).filter((event) => event.tag && event.summary);
    return tagged.map((event) => event.summary).join(' ').replaceAll('" "', '');
  }

  clear() {
    this.lines = [];
  }
}

/** The person at the desk; the commands are those of tests/standins/operator/main.cpp. */
export class Operator extends Commanded {
  constructor(t) {
    super(t, standinFile('operator.exe'));
  }

  play(script) {
    return this.ask('play', script);
  }
}

/** The shipped files in a fresh folder, and an empty Documents folder; see installation.hpp. */
export class Installation {
  constructor(t) {
    this.t = t;
    this.folder = fs.mkdtempSync(path.join(driveC, '测试 '));
    fs.cpSync(`${driveC}/stage/`, this.folder, { recursive: true, dereference: true });
    fs.rmSync(this.path('WebView2Loader.dll'));
    for (const user of fs.readdirSync(`${driveC}/users`)) {
      fs.rmSync(`${driveC}/users/${user}/Documents`, { recursive: true, force: true });
      fs.mkdirSync(`${driveC}/users/${user}/Documents`);
    }
  }

  path(name) {
    return path.join(this.folder, name);
  }

  write(name, bytes) {
    fs.mkdirSync(path.dirname(this.path(name)), { recursive: true });
    fs.writeFileSync(this.path(name), bytes);
  }

  writeJson(name, value) {
    this.write(name, JSON.stringify(value, null, 2));
  }

  addStandin(standin, name = standin) {
    this.write(name, fs.readFileSync(standinFile(standin)));
  }

  /** Null for a file that is missing. */
  readJson(name) {
    return fs.existsSync(this.path(name)) ? JSON.parse(fs.readFileSync(this.path(name))) : null;
  }

  /** With `unelevated`, as an operator who said no to elevation (tests/standins/unelevated). */
  async startDesktop(env = {}, { unelevated = false } = {}) {
    const program = this.path('velka-desktop.exe');
    const desktop = unelevated
      ? new Program(this.t, standinFile('unelevated.exe'), { args: [windowsPath(program)], env })
      : new Program(this.t, program, { env });
    await desktop.prints(ENGINE_READY);
    return desktop;
  }
}
