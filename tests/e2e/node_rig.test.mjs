// The Node rig's waits end: in a failure that names what was awaited, and shows the programs.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { driveC, eventually, Program, Target, windowsPath } from '../rig/rig.mjs';

test('an ask fails at once when its program ends, and so does waiting for its lines', async (t) => {
  const target = await Target.start(t);
  process.kill(target.child.pid, 'SIGSTOP');
  const asked = target.ask('text', 'width');
  const printed = target.prints('never printed');
  process.kill(target.child.pid, 'SIGKILL');
  await assert.rejects(asked, /^AssertionError.*\["text","width"\]: Panelorix\.exe ended with SIGKILL\n/);
  await assert.rejects(printed, /"never printed" was not printed/);
  await assert.rejects(target.ask('front', ''), /\["front",""\]: Panelorix\.exe has ended/);
});

test('a program that is stuck fails each wait within the patience', async (t) => {
  const target = await Target.start(t);
  await target.ask('set_text', 'width', '宽');
  process.kill(target.child.pid, 'SIGSTOP');
  await Promise.all([
    assert.rejects(target.ask('text', 'width'),
      /waited in vain for Panelorix\.exe to answer \["text","width"\]\nPanelorix\.exe, running:/),
    assert.rejects(target.exited, /waited in vain for Panelorix\.exe to end\n/),
    assert.rejects(target.prints('never printed'), /waited in vain for "never printed" from Panelorix\.exe\n/),
    assert.rejects(eventually(() => false, 'what never comes'), /waited in vain for what never comes\nPanelorix\.exe, running:/),
  ]);
  // Once it goes on, the late answer is taken by the ask that timed out, not by the next.
  process.kill(target.child.pid, 'SIGCONT');
  assert.equal(await target.ask('text', 'height'), '');
});

test('a program that ends as Wine ends a lost start is started again, a few times at most', async (t) => {
  const cmd = path.join(driveC, 'windows/system32/cmd.exe');
  const starts = path.join(driveC, 'starts');
  const lostOnce = path.join(driveC, 'lost-once');
  // Each start leaves a line in `starts`.
  const run = (script) => new Program(t, cmd, { args: ['/c', `echo.>>${windowsPath(starts)} & ${script}`] });
  // As a program that has run for a while: far longer than a start that Wine loses takes.
  const later = 'ping -n 3 127.0.0.1 >nul';
  const wineLostIt = 'echo wine: failed to map the shared user data: c0000018 1>&2';
  for (const [script, exitCode, startCount] of [
    [`if exist ${windowsPath(lostOnce)} (echo up) else (echo.>${windowsPath(lostOnce)} & exit 1)`, 0, 2],
    ['exit 1', 1, 4],
    [`${later} & ${wineLostIt} & exit 1`, 1, 4],
    [`${later} & exit 1`, 1, 1],
    ['echo up & exit 1', 1, 1],
    [`${wineLostIt} & echo up & exit 1`, 1, 1],
    ['exit 0', 0, 1],
    ['exit 2', 2, 1],
  ]) {
    fs.rmSync(starts, { force: true });
    assert.equal(await run(script).exited, exitCode, script);
    assert.equal(fs.readFileSync(starts, 'utf8').split('\n').length - 1, startCount, script);
  }
});
