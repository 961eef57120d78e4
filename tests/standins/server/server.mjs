// Stands in for the maker's server, on loopback: the HTTPS API and the WebSocket on port 443, and
// the control endpoint on port 3155. Its certificate comes from a CA made for this run.

import { execFileSync } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { once } from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { WebSocketServer } from 'ws';
import { eventually } from '../../rig/rig.mjs';

export const TOKEN = 'token-of-the-test';
const CONTROL_PORT = 3155;

/** A key and certificate for "localhost", and the CA that signed it, in base64. */
function makeCertificate() {
  const cwd = fs.mkdtempSync(path.join(os.tmpdir(), 'ca'));
  const request = (name, ...options) => execFileSync('openssl', [
    'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-keyout', `${name}.key`, '-out', `${name}.pem`, ...options,
  ], { cwd, stdio: 'pipe' });
  request('ca', '-subj', `/CN=${path.basename(cwd)}`);
  request('server', '-subj', '/CN=localhost', '-CA', 'ca.pem', '-CAkey', 'ca.key',
    '-addext', 'subjectAltName=DNS:localhost', '-addext', 'basicConstraints=CA:FALSE');
  const read = (name) => fs.readFileSync(path.join(cwd, name), 'utf8');
  return { key: read('server.key'), cert: read('server.pem'), ca: read('ca.pem').replace(/-.*-|\s/g, '') };
}

let trustedCertificate;

function signingKey() {
  const cache = fs.readFileSync(path.join(process.env.VELKA_BUILD, 'CMakeCache.txt'), 'utf8');
  return /^VELKA_CTRL_KEY:STRING=(.*)$/m.exec(cache)[1];
}

export class Server {
  /** By path: JSON, a Buffer, or a function of the request and the response. The rest is 404. */
  routes = { '/api/get_pending_notices': { notices: [] } };
  /** What arrived: HTTP requests, the frames of the WebSocket, and those of the control endpoint. */
  requests = [];
  frames = [];
  hellos = [];
  /** The error with which to refuse a client, and the address to send its handshake on to. */
  refusal = null;
  redirect = null;
  sessions = 0;
  #connections = new Set();

  /** Signs the operator in, too. With `trusted` false the prefix does not know the CA. */
  static async start(t, operator, { trusted = true, ...members } = {}) {
    const server = Object.assign(new Server(), members);
    server.certificate = trusted ? (trustedCertificate ??= makeCertificate()) : makeCertificate();
    if (trusted) await operator.ask('trust_certificate', server.certificate.ca);
    await operator.ask('sign_in', '张工', TOKEN);
    await server.listen();
    t.after(() => server.kill());
    return server;
  }

  async listen() {
    const { key, cert } = this.certificate;
    const main = https.createServer({ key, cert }, (request, response) => this.#serve(request, response));
    const sockets = new WebSocketServer({ noServer: true });
    main.on('upgrade', (request, socket, head) => {
      if (this.redirect && request.url === '/ws') {
        socket.end(`HTTP/1.1 302 Found\r\nLocation: ${this.redirect}\r\nContent-Length: 0\r\n\r\n`);
      } else {
        sockets.handleUpgrade(request, socket, head, (client) => this.#talk(client));
      }
    });
    // Plain HTTP, so it also shows whatever is lured away from the encrypted port.
    const control = http.createServer((request, response) => this.#serve(request, response));
    new WebSocketServer({ server: control }).on('connection', (client) => {
      client.on('error', () => {}).on('message', (text) => {
        this.controlled = client;
        this.hellos.push(JSON.parse(text));
      });
    });
    this.listeners = [main.listen(443, '127.0.0.1'), control.listen(CONTROL_PORT, '127.0.0.1')];
    for (const listener of this.listeners) listener.on('connection', (socket) => this.#connections.add(socket));
    await Promise.all(this.listeners.map((listener) => once(listener, 'listening')));
  }

  /** As a crash would: no connection is closed in order. */
  kill() {
    for (const listener of this.listeners) listener.close();
    for (const socket of this.#connections) socket.destroy();
    this.#connections.clear();
    this.client = null;
  }

  push(event, data = {}) {
    this.client?.send(JSON.stringify({ type: 'event', event, data }));
  }

  /** Takes the data of the oldest reply of that name that has not been taken yet. */
  async reply(event) {
    const frame = await eventually(() => this.frames.find((each) => each.event === event), event);
    this.frames.splice(this.frames.indexOf(frame), 1);
    return frame.data;
  }

  /** Sends a signed shutdown over the control channel. */
  command({ key = signingKey(), reason = '', ts = Math.floor(Date.now() / 1000), target = '' }) {
    const sig = createHmac('sha256', key).update(`shutdown${reason}${ts}`).digest('hex');
    this.controlled.send(JSON.stringify({ cmd: 'shutdown', reason, ts, sig, target }));
  }

  #talk(client) {
    client.on('error', () => {}).on('message', (text) => {
      const frame = JSON.parse(text);
      this.frames.push(frame);
      if (frame.type === 'ping') client.send('{"type":"pong"}');
      if (frame.type !== 'auth') return;
      const error = this.refusal ?? (frame.token === TOKEN ? null : 'bad token');
      if (!error) this.client = client;
      const answer = error ? { success: false, error } : { success: true, session_id: `s${++this.sessions}`, username: '张工' };
      client.send(JSON.stringify({ type: 'auth_result', ...answer }));
    });
  }

  async #serve(request, response) {
    const body = Buffer.concat(await request.toArray().catch(() => [])).toString();
    this.requests.push({ url: request.url, headers: request.headers, body });
    const route = this.routes[request.url];
    if (typeof route === 'function') return route(request, response);
    response.statusCode = route ? 200 : 404;
    return response.end(Buffer.isBuffer(route) ? route : JSON.stringify(route));
  }
}
