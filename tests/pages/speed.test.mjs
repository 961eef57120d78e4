import assert from 'node:assert/strict';
import fs from 'node:fs';
import test from 'node:test';
import { becomes, windowsPath } from '../rig/rig.mjs';
import { click, Desk, enter, status } from '../rig/desk.mjs';

test('the DXF panel converts what is waiting, and the factor reaches the bridge', async (t) => {
  const desk = await Desk.start(t);
  desk.velka.addStandin('export.dxfz', '拆单/A1_柜/好.dxfz');
  desk.velka.write('拆单/坏.dxfz', 'cut off');
  const page = await desk.open('F10', 'speed_input');

  await click(page, '▶ 高级设置');
  await becomes(() => page.viewportSize().height, 600);
  await click(page, '读取');
  await status(page, '未能从Velka配置文件中读取到拆单目录');
  const folder = windowsPath(desk.velka.path('拆单'));
  await enter(page.getByLabel('监听目录'), folder);
  await becomes(() => desk.velka.readJson('dxf_config.json').watch_dir, folder);
  await click(page, '立即扫描');
  await status(page, '1/2 成功');
  await page.getByText('好.dxfz：2 个文件').waitFor();
  await page.getByText('坏.dxfz：unpack 失败').waitFor();

  await page.getByLabel('变速倍率').fill('2.5');
  await desk.closing(page, () => page.getByLabel('变速倍率').press('Enter'));
  assert.equal(desk.velka.readJson('hotkeys.json').全局设置.用户偏好速度, 2.5);
  await becomes(() => fs.readFileSync(desk.velka.path('bin/bridge64.log'), 'utf8').includes('SETSPEED 2.5'), true);
});

test('the pages answer and the speed factor is taken while a long scan runs', async (t) => {
  const exports = 40;
  const desk = await Desk.start(t, {
    prepare: (velka) => {
      for (let number = 1; number <= exports; number++) velka.addStandin('export.dxfz', `拆单/柜${number}.dxfz`);
      velka.writeJson('dxf_config.json', { watch_dir: windowsPath(velka.path('拆单')) });
    },
  });
  const page = await desk.open('F10', 'speed_input');
  await click(page, '▶ 高级设置');
  await click(page, '立即扫描');
  await page.getByLabel('保留中间文件').check();
  await status(page, 'DXF 设置已保存');
  assert.equal(await page.getByText('个文件').count(), 0, 'the setting was saved only after the scan');
  assert.equal(desk.velka.readJson('dxf_config.json').keep_intermediate_dxf, true);

  await page.getByLabel('变速倍率').fill('2.5');
  await desk.closing(page, () => page.getByLabel('变速倍率').press('Enter'));
  assert.equal(desk.velka.readJson('hotkeys.json').全局设置.用户偏好速度, 2.5);
  assert.ok(desk.desktop.count('[DXF] ✅') < exports, 'the factor was taken only after the scan');
  await becomes(() => fs.readFileSync(desk.velka.path('bin/bridge64.log'), 'utf8').includes('SETSPEED 2.5'), true);
  await desk.desktop.prints('[DXF] ✅', exports);
});
