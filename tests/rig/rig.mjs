// The rig for tests that need Node (a browser, a server); it mirrors the headers beside it.
// Run under tools/in-wine. Whatever takes the test `t` is stopped when that test ends.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import { isDeepStrictEqual } from 'node:util';

export const PATIENCE_MS = 20_000;
const ENGINE_READY = '[启动] ▶ 开始监听';

export const driveC = path.join(process.env.WINEPREFIX, 'drive_c');
export const standinFile = (name) => path.join(driveC, 'standins', name);
export const windowsPath = (file) => `C:\\${path.relative(driveC, file).replaceAll('/', '\\')}`;

/** Asks until `condition` gives something truthy, and returns that. */
export async function eventually(condition, what = String(condition)) {
  for (const deadline = performance.now() + PATIENCE_MS; ; await sleep(10)) {
    const value = await condition();
    if (value) return value;
    assert.ok(performance.now() < deadline, `waited in vain for ${what}`);
  }
}

/** Reads until the value is the expected one. */
export async function becomes(read, expected) {
  await eventually(async () => isDeepStrictEqual(await read(), expected)).catch(() => {});
  assert.deepEqual(await read(), expected);
}

/** A running Windows program whose output and error lines are collected. */
export class Program {
  lines = [];

  constructor(t, file, { args = [], env = {} } = {}) {
    this.child = spawn('wine', [windowsPath(file), ...args], { env: { ...process.env, ...env } });
    this.child.stdin.on('error', () => {});
    for (const input of [this.child.stdout, this.child.stderr]) {
      readline.createInterface({ input }).on('line', (line) => this.onLine(line));
    }
    this.exited = new Promise((resolve) => this.child.on('exit', resolve));
    t.after(() => this.kill());
  }

  onLine(line) {
    this.lines.push(line);
  }

  count(text) {
    return this.lines.filter((line) => line.includes(text)).length;
  }

  async prints(text, times = 1) {
    await eventually(() => this.count(text) >= times).catch(() =>
      assert.fail(`"${text}" was not printed:\n${this.lines.slice(-60).join('\n')}`),
    );
  }

  async kill() {
    this.child.kill('SIGKILL');
    await this.exited;
    // Its children may have inherited the pipes.
    for (const stream of this.child.stdio) stream.destroy();
  }
}

/** A stand-in that answers the commands of commands.hpp. */
class Commanded extends Program {
  #waiting = [];

  ask(...command) {
    this.child.stdin.write(`${JSON.stringify(command)}\n`);
    return new Promise((resolve, reject) => this.#waiting.push({ resolve, reject }));
  }

  onLine(line) {
    if (line.startsWith('{"reply"')) this.#waiting.shift().resolve(JSON.parse(line).reply);
    else if (line.startsWith('{"error"')) this.#waiting.shift().reject(new Error(line));
    else if (line.startsWith('{')) super.onLine(line);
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

  async startDesktop(env = {}) {
    const desktop = new Program(this.t, this.path('velka-desktop.exe'), { env });
    await desktop.prints(ENGINE_READY);
    return desktop;
  }
}
