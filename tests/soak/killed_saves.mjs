// The program is killed while it saves: every file must be the old one or the new one.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import test from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { furnish } from '../demo/samples.mjs';
import { Desk } from '../rig/desk.mjs';
import { driveC, Program } from '../rig/rig.mjs';
import { Random } from './random.mjs';

const KILLS = 200;
const SAVES_PUSHED = 40;
// Big enough for a write to take a while.
const payload = (number) => ({ number, filling: `${number};`.repeat(40_000) });

function jsonFilesBelow(folder) {
  return fs.readdirSync(folder, { recursive: true }).filter((name) => name.endsWith('.json')).map((name) => `${folder}/${name}`);
}

test(`${KILLS} kills during saves, seed ${process.env.SEED}`, async (t) => {
  const random = new Random('saves');
  const desk = await Desk.start(t, { coordinates: null, pages: false, server: {}, prepare: furnish });
  const { velka, server } = desk;
  const documents = fs.readdirSync(`${driveC}/users`).map((user) => `${driveC}/users/${user}/Documents`);
  await desk.desktop.prints('配置已备份');
  const files = [velka.folder, ...documents].flatMap(jsonFilesBelow);
  let { desktop } = desk;
  let pushed = 0;
  let lastSaved = 0;
  let caughtWriting = 0;

  for (let kill = 0; kill < KILLS; kill++) {
    if (kill % 5 === 4) {
      // In the start-up, which writes the mirror.
      await desktop.prints('配置目录');
      await sleep(random.below(40));
    } else {
      await desktop.prints('[WS] 已连接');
      for (let i = 0; i < SAVES_PUSHED; i++) {
        server.push('apply_config', { category: '试验', config: payload(++pushed) });
        server.push('log_config_update', { enabled: false, server_addr: `127.0.0.1:${pushed}` });
      }
      await desktop.prints('apply_config 结果');
      await sleep(random.below(100));
    }
    await desktop.kill();

    const siblings = [velka.folder, ...documents].flatMap((folder) =>
      fs.readdirSync(folder, { recursive: true }).filter((name) => name.endsWith('.tmp')).map((name) => `${folder}/${name}`));
    caughtWriting += siblings.some((sibling) => Date.now() - fs.statSync(sibling).mtimeMs < 300);
    for (const file of new Set([...files, ...jsonFilesBelow(velka.folder)])) {
      const { 试验: saved } = JSON.parse(fs.readFileSync(file));
      if (saved) assert.deepEqual(saved, payload(saved.number), file);
    }
    const settings = velka.readJson('hotkeys.json');
    assert.ok(settings.核心功能.q && settings.试验.number >= lastSaved);
    lastSaved = settings.试验.number;
    desktop = new Program(t, velka.path('velka-desktop.exe'));
  }
  console.log(`${files.length} files whole after each kill; ${caughtWriting} kills fell between a write and its rename`);
});
