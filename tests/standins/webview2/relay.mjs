// The other half of the stand-in for WebView2: one Chromium page for each view of loader.cpp.

import { execFileSync } from 'node:child_process';
import { once } from 'node:events';
import net from 'node:net';
import readline from 'node:readline';
import { chromium } from 'playwright-core';
import { eventually, PATIENCE_MS } from '../../rig/rig.mjs';

const PORT = 3160;
const NAMED_KEYS = {
  8: 'Backspace', 9: 'Tab', 13: 'Enter', 27: 'Escape', 32: 'Space', 35: 'End', 36: 'Home',
  37: 'ArrowLeft', 38: 'ArrowUp', 39: 'ArrowRight', 40: 'ArrowDown', 46: 'Delete',
};

function keyCode(virtualKey) {
  if (virtualKey >= 48 && virtualKey <= 57) return `Digit${String.fromCharCode(virtualKey)}`;
  if (virtualKey >= 65 && virtualKey <= 90) return `Key${String.fromCharCode(virtualKey)}`;
  if (virtualKey >= 112 && virtualKey <= 123) return `F${virtualKey - 111}`;
  return NAMED_KEYS[virtualKey];
}

// Runs in every document, as the runtime's own script does.
function defineHostObject() {
  window.chrome ??= {};
  window.chrome.webview = new EventTarget();
  window.chrome.webview.postMessage = (text) => void window.postToHost(text);
}

class View {
  #asked = new Map();
  #lastId = 0;
  #filter = null;

  constructor(socket, relay) {
    this.socket = socket;
    this.relay = relay;
    let done = this.#open(relay);
    // In order, like the runtime; but what is under way may be waiting for an answer.
    const enqueue = (step) => (done = done.then(step).catch(() => {}));
    readline.createInterface({ input: socket }).on('error', () => {}).on('line', (line) => {
      const { op, value } = JSON.parse(line);
      if (op === 'answer') this.#asked.get(value.id)(value);
      else enqueue(() => this.#operations[op](value));
    });
    socket.on('error', () => {}).on('close', () => enqueue(this.#operations.close));
  }

  #operations = {
    add_script: (script) => this.context.addInitScript(script),
    filter: (pattern) => (this.#filter = pattern.replace(/\*$/, '')),
    navigate: (url) => this.page.goto(url, { waitUntil: 'commit' }),
    resize: (size) => this.page.setViewportSize(size),
    execute: (script) => this.page.evaluate(script),
    post: (json) => this.page.evaluate((text) => {
      window.chrome.webview.dispatchEvent(new MessageEvent('message', { data: JSON.parse(text) }));
    }, json),
    input: (input) => {
      if (input.button) return this.devtools?.send('Input.dispatchMouseEvent', input);
      const code = keyCode(input.windowsVirtualKeyCode);
      return this.devtools?.send('Input.dispatchKeyEvent', { ...input, code, key: code });
    },
    close: () => {
      this.socket.destroy();
      return this.context.close();
    },
  };

  async #open({ browser, interactive, errors }) {
    this.context = await browser.newContext({ locale: 'zh-CN', ignoreHTTPSErrors: true });
    this.context.setDefaultTimeout(PATIENCE_MS);
    await this.context.exposeBinding('postToHost', ({ page, frame }, text) => {
      if (frame === page.mainFrame()) this.#ask('message', { url: frame.url(), text });
    });
    await this.context.addInitScript(defineHostObject);
    await this.context.route('**/*', (route) => this.#serve(route).catch(() => {}));
    this.page = await this.context.newPage();
    this.page.on('pageerror', (error) => errors.push(error.stack ?? String(error)));
    this.page.on('popup', async (popup) => {
      if ((await this.#ask('new_window', { url: popup.url() })).refused) await popup.close();
    });
    if (interactive) await this.#sendFrames();
  }

  async #sendFrames() {
    this.devtools = await this.context.newCDPSession(this.page);
    this.devtools.on('Page.screencastFrame', ({ data, sessionId }) => {
      this.socket.write(`${JSON.stringify({ event: 'frame', image: data })}\n`);
      this.devtools.send('Page.screencastFrameAck', { sessionId }).catch(() => {});
    });
    await this.devtools.send('Page.startScreencast', { format: 'png' });
  }

  #ask(event, members) {
    const id = ++this.#lastId;
    this.socket.write(`${JSON.stringify({ id, event, ...members })}\n`);
    return new Promise((resolve) => this.#asked.set(id, resolve));
  }

  async #serve(route) {
    const url = route.request().url();
    if (route.request().isNavigationRequest() && (await this.#ask('navigation', { url })).refused) {
      return route.abort('aborted');
    }
    if (!url.startsWith(this.#filter)) return route.continue();
    const { status, headers, body } = await this.#ask('request', { url });
    this.relay.requests.push({ url, status });
    // The runtime would send one that the program left unanswered out to the network.
    if (status === undefined) return route.abort('addressunreachable');
    const pairs = headers.split('\r\n').filter(Boolean).map((header) => header.split(/: (.*)/, 2));
    return route.fulfill({ status, body, headers: Object.fromEntries(pairs) });
  }
}

export class Relay {
  views = [];
  /** What the pages' scripts have thrown. */
  errors = [];
  /**
   * The requests of the pages' own origin, each with the status of the program's response; none
   * where it put no response, which the runtime would send out to the network.
   */
  requests = [];

  /** `interactive` shows the pages in the program's windows, and takes input from there. */
  static async start(t, { interactive = false } = {}) {
    const relay = Object.assign(new Relay(), { interactive });
    relay.browser = await chromium.launch({
      executablePath: execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim(),
      // Here the server is on loopback, where Chromium would not let a page fetch its media.
      args: ['--disable-gpu', '--disable-quic', '--no-proxy-server', '--ip-address-space-overrides=127.0.0.1:0=public'],
    });
    const server = net.createServer((socket) => relay.views.push(new View(socket, relay)));
    relay.server = server;
    await once(server.listen(PORT, '127.0.0.1'), 'listening');
    t.after(async () => {
      if (server.listening) server.close();
      for (const view of relay.views) view.socket.destroy();
      await relay.browser.close();
      if (relay.errors.length) throw new Error(relay.errors.join('\n'));
    });
    return relay;
  }

  /** Takes no more views: each window opened from now on fails to build its page. */
  refuse() {
    this.server.close();
  }

  /** The Playwright page of the open window that shows `name`.html, or undefined. */
  find(name) {
    const shows = (page) => page && !page.isClosed() && page.url().endsWith(`/${name}.html`);
    return this.views.map((view) => view.page).findLast(shows);
  }

  /** Waits for that window, and until its page has filled itself. */
  async page(name) {
    const page = await eventually(() => this.find(name), `the page ${name}`);
    await page.waitForSelector('body:not([aria-busy])', { state: 'attached' });
    return page;
  }
}
