// Behind ./dev run: Velka beside the stand-in target, to try by hand or, without a display, played.

import { setTimeout as sleep } from 'node:timers/promises';
import { Desk } from '../rig/desk.mjs';
import { becomes, eventually, windowsPath } from '../rig/rig.mjs';
import { BUTTONS, COORDINATES, furnish } from './samples.mjs';

const INPUT_BOX = 'VelkaFloatingInput';
const interactive = Boolean(process.env.DISPLAY);
const cleanUps = [];

const desk = await Desk.start({ after: (cleanUp) => cleanUps.push(cleanUp) }, {
  interactive,
  pages: interactive,
  async prepare(velka, { target }) {
    furnish(velka);
    velka.write('拆单/A123_衣柜/订单.txt', '');
    velka.writeJson('dxf_config.json', { enabled: true, watch_dir: windowsPath(velka.path('拆单')) });
    for (const [name, x, y] of BUTTONS) await target.ask('add_control', '', 'BUTTON', name, name, x, y);
  },
});
const { target, operator, desktop, velka } = desk;

/** What the target has received since the last call, with the names of the points. */
function takeReceived() {
  const named = Object.entries(COORDINATES).reduce(
    (text, [name, point]) => text.replaceAll(`Left(${point})`, `[${name}]`), desk.received());
  target.clear();
  return named;
}

async function scene(what, play, done) {
  console.log(`\n${what}`);
  await play();
  await eventually(done, what);
  console.log(`  the target received: ${takeReceived()}`);
}

const clicked = (name) => () => target.received().includes(`Left(${COORDINATES[name]})`);

async function playThrough() {
  await desk.turnToTarget();
  await scene('The hotkey Q adds a front panel.', () => operator.play('@500,400 Q'), clicked('板件_前板'));

  await scene('Middle button + A, "2*300=", Enter sets the width.', async () => {
    await operator.play('+Middle 150ms A 150ms -Middle');
    await eventually(() => operator.ask('is_visible', INPUT_BOX));
    await operator.ask('type', '2*300=');
    await operator.play('Enter');
  }, clicked('柜体_应用'));
  await becomes(() => target.ask('text', 'width'), '600');
  console.log('  its width field holds 600');

  await target.ask('focus', '');
  await scene('F2 opens the ring, and a sector runs the saved action 两块侧板.', async () => {
    await operator.play('@500,400 F2');
    await eventually(() => operator.ask('is_visible', '圆盘菜单'));
    await operator.play('@570,428 Left');
  }, clicked('板件_右侧板'));

  console.log('\nAn export is converted when its window closes.');
  await operator.play('+Shift F4 -Shift'); // the detailed log
  await desktop.prints('文本调试已开启');
  await target.ask('open', '生成拆单数据');
  await desktop.prints('出现 → 启动监听');
  velka.addStandin('export.dxfz', '拆单/A123_衣柜/柜体.dxfz');
  await target.ask('close', '生成拆单数据');
  await desktop.prints('[DXF] ✅');
  console.log(`  ${desktop.lines.find((line) => line.includes('[DXF] ✅'))}`);
}

async function watch() {
  console.log(`
Click into the window of the stand-in for Panelorix, then try:
  Q W E S A D Z X     hotkeys              middle button + A    a formula, such as 2*300= and Enter
  F2                  the ring menu        F7                   a saved action
  F3, F4, F10         the pages            Shift+2              the hotkey page
Close that window, or press Ctrl+C here, to end. Nothing is kept.
`);
  while (target.child.exitCode === null && desktop.child.exitCode === null) {
    const received = takeReceived();
    if (received) console.log(`the target received: ${received}`);
    await sleep(500);
  }
}

await (interactive ? watch() : playThrough());
for (const cleanUp of cleanUps) await cleanUp();
