// The browser page's cost in headless chromium at a size, side by side with
// the native build in the same run: the frame's compute in wasm and
// natively, paired run by run; the CPU of chromium's renderer main thread and
// of all its processes (each thread's run time from schedstat, in
// nanoseconds) while the page animates, next to a lean page (the same frames
// on one canvas with only what a frame needs, bench/references/lean_page.cpp), two
// floors (a page with the same canvas grid that puts one 8 x 8 square 20
// times a second, and a blank page) and the page in a background tab
// (another tab brought to the front, so that chromium itself hides it),
// interleaved run by run, each page in a browser of its own; the page's
// ratios to the lean and the floor page paired by run, as the median and
// range of those ratios; and the page's size gzipped. Beside each cost, the
// frames per second the page put on its canvases, counted after its CPU
// window (the count wraps the page's calls); a page asked for 20 that put
// fewer than 95% of them is marked LOW, and the script then ends with 1.
//   node bench/web.mjs WEB_BUILD NATIVE_FRAME_COMPUTE [WIDTH HEIGHT SECONDS RUNS]
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { launchChromium, serveFolder } from '../tests/web/browser.mjs';

const [webBuild, nativeCompute, width = '1920', height = '1080', seconds = '20', runs = '3'] =
  process.argv.slice(2);
if (!webBuild || !nativeCompute) {
  console.error('usage: node bench/web.mjs WEB_BUILD NATIVE_FRAME_COMPUTE [WIDTH HEIGHT SECONDS RUNS]');
  process.exit(2);
}
const W = Number(width);
const H = Number(height);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// CPU seconds of one thread so far, from the scheduler's own count (the
// clock ticks of /proc/PID/stat are 10 ms apart, coarser than the figures).
function threadSeconds(pid, tid) {
  try {
    return Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]) / 1e9;
  } catch {
    return 0;  // gone meanwhile
  }
}
function processSeconds(pid) {
  let seconds = 0;
  try {
    for (const tid of readdirSync(`/proc/${pid}/task`)) seconds += threadSeconds(pid, tid);
  } catch {
    // gone meanwhile
  }
  return seconds;
}

// Every process under `root`, with whether it is a renderer.
function processTree(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.split(') ')[1].split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; ++i) {
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  }
  return tree.map((pid) => {
    let renderer = false;
    try {
      renderer = readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
    } catch {
      // gone meanwhile
    }
    return { pid, renderer };
  });
}

function sample(browser) {
  const tree = processTree(browser.process().pid);
  let all = 0;
  let main = 0;
  for (const { pid, renderer } of tree) {
    all += processSeconds(pid);
    if (renderer) main += threadSeconds(pid, pid);
  }
  return { all, main };
}

// Counts, from outside the page's own code, the frames that reach its
// canvases: a task that puts pixels on any canvas, however many puts it
// makes, is one frame. The mark is cleared in a microtask, once the task's
// own code has run, so that counting adds no task of its own to the page.
// Also where the main thread's time goes: the milliseconds of the page's
// frames (both pages run them from setTimeout) and, of those, inside
// putImageData.
function countFrames() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  const later = window.setTimeout;
  let inFrame = false;
  window.framesCounted = 0;
  window.taskMs = 0;
  window.putMs = 0;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (!inFrame) {
      inFrame = true;
      ++window.framesCounted;
      queueMicrotask(() => { inFrame = false; });
    }
    const start = performance.now();
    const result = put.apply(this, args);
    window.putMs += performance.now() - start;
    return result;
  };
  // A frame's work runs from its timer's firing (the page's own resumes in
  // the promise's microtask after it) to the next frame's timer being set.
  let firedAt = -1;
  window.setTimeout = (callback, ...rest) => {
    if (firedAt >= 0) window.taskMs += performance.now() - firedAt;
    firedAt = -1;
    return later((...args) => {
      firedAt = performance.now();
      return callback(...args);
    }, ...rest);
  };
}

// Percent of one core over `seconds` with the page that `open` loads, at
// W x H, in a browser of its own; then, outside that window, the frames per
// second it showed over COUNT_SECONDS, so that nothing counted them while
// its cost was measured. `open` may return a tab of its own, closed with
// the page.
const COUNT_SECONDS = 5;
async function measurePage(open) {
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: W, height: H, deviceScaleFactor: 1 });
    const other = await open(page, browser);
    await pause(3000);  // start-up and the first full frame are not the steady state
    const before = sample(browser);
    const start = process.hrtime.bigint();
    await pause(Number(seconds) * 1000);
    const after = sample(browser);
    const wall = Number(process.hrtime.bigint() - start) / 1e9;
    await page.evaluate(countFrames);
    const countStart = process.hrtime.bigint();
    await pause(COUNT_SECONDS * 1000);
    const { frames, taskMs, putMs } = await page.evaluate(() => ({
      frames: window.framesCounted, taskMs: window.taskMs, putMs: window.putMs,
    }));
    const countWall = Number(process.hrtime.bigint() - countStart) / 1e9;
    await page.close();
    if (other) await other.close();
    return {
      main: (100 * (after.main - before.main)) / wall,
      all: (100 * (after.all - before.all)) / wall,
      fps: frames / countWall,
      tasks: (100 * taskMs) / 1000 / countWall,
      puts: (100 * putMs) / 1000 / countWall,
    };
  } finally {
    await browser.close();
  }
}

async function wasmFrameCompute(browser) {
  const page = await browser.newPage();
  const lines = [];
  page.on('console', (message) => lines.push(message.text()));
  await page.setContent('<!doctype html><title>frame compute</title>');
  await page.addScriptTag({ content: readFileSync(path.join(webBuild, 'orvelix-frame-compute.js'), 'utf8') });
  const deadline = Date.now() + 60000;
  while (!lines.some((line) => line.startsWith('frame compute')) && Date.now() < deadline) await pause(200);
  await page.close();
  return lines.find((line) => line.startsWith('frame compute'));
}

const microseconds = (line) => Number(/: ([0-9.]+) us/.exec(line)[1]);

const site = await serveFolder(webBuild);
let browser = await launchChromium();  // for the frame compute, then closed
try {
  // The two builds' frame compute in pairs, one right after the other, so
  // that each ratio compares the same moment of the machine.
  const nativeTimes = [];
  const wasmTimes = [];
  for (let run = 0; run < Number(runs); ++run) {
    nativeTimes.push(microseconds(execFileSync(nativeCompute, [width, height], { encoding: 'utf8' }).trim()));
    wasmTimes.push(microseconds((await wasmFrameCompute(browser)) ?? 'frame compute: NaN us'));
  }
  const ratios = wasmTimes.map((t, i) => t / nativeTimes[i]);
  await browser.close();
  browser = null;
  const floorPage = readFileSync(new URL('references/web_floor.html', import.meta.url), 'utf8');
  const leanScript = readFileSync(path.join(webBuild, 'orvelix-lean-page.js'), 'utf8');
  const pageResults = [];
  const leanResults = [];
  const floorResults = [];
  const blankResults = [];
  const hiddenResults = [];
  for (let run = 0; run < Number(runs); ++run) {
    // Interleaved, so that the machine's drift touches all alike.
    pageResults.push(await measurePage(async (page) => { await page.goto(`${site.address}/orvelix.html`); }));
    leanResults.push(await measurePage(async (page) => {
      await page.setContent('<!doctype html><title>lean page</title><body></body>');
      await page.addScriptTag({ content: leanScript });
    }));
    floorResults.push(await measurePage(async (page) => { await page.setContent(floorPage); }));
    blankResults.push(await measurePage(async (page) => { await page.goto('about:blank'); }));
    hiddenResults.push(await measurePage(async (page, browser) => {
      await page.goto(`${site.address}/orvelix.html`);
      await pause(1000);
      // Another tab in front: chromium hides the page as a browser does.
      const front = await browser.newPage();
      await front.bringToFront();
      if (!(await page.evaluate(() => document.hidden))) throw new Error('the page did not go to the background');
      return front;
    }));
  }
  const page = readFileSync(path.join(webBuild, 'orvelix.html'));
  // Each run's frames per second beside its cost; LOW under 95% of the 20
  // a second asked for, where they were asked for.
  let low = false;
  const show = (results, key, asked = 0) => {
    const fps = median(results.map((r) => r.fps));
    low ||= fps < 0.95 * asked;
    return `${median(results.map((r) => r[key])).toFixed(2)}% (${results.map((r) => r[key].toFixed(2)).join(', ')})` +
      `  at ${fps.toFixed(1)} frames/s${fps < 0.95 * asked ? ' LOW' : ''}`;
  };
  const paired = (key, against = floorResults) => {
    const q = pageResults.map((r, i) => r[key] / against[i][key]);
    return `${median(q).toFixed(2)}x (${Math.min(...q).toFixed(2)}-${Math.max(...q).toFixed(2)})`;
  };

  console.log(`browser page at ${W}x${H}, ${runs} interleaved runs of ${seconds} s, medians (each run):`);
  console.log(`  frame compute, native build        ${median(nativeTimes).toFixed(1)} us`);
  console.log(`  frame compute, wasm in chromium    ${median(wasmTimes).toFixed(1)} us`);
  console.log(`  wasm / native, paired runs         ${median(ratios).toFixed(2)} x` +
              ` (${ratios.map((r) => r.toFixed(2)).join(', ')}; goal <= 1.3)`);
  console.log(`  renderer main thread, animating    ${show(pageResults, 'main', 20)}   (goal <= 3%)`);
  console.log(`  renderer main thread, lean page    ${show(leanResults, 'main', 20)}`);
  console.log(`  renderer main thread, floor page   ${show(floorResults, 'main', 20)}`);
  console.log(`  renderer main thread, blank page   ${show(blankResults, 'main')}`);
  console.log(`  renderer main thread, page hidden  ${show(hiddenResults, 'main')}`);
  console.log(`  all chromium processes, animating  ${show(pageResults, 'all', 20)}`);
  console.log(`  all chromium processes, lean page  ${show(leanResults, 'all', 20)}`);
  console.log(`  all chromium processes, floor page ${show(floorResults, 'all', 20)}`);
  console.log(`  all chromium processes, blank page ${show(blankResults, 'all')}`);
  console.log(`  all chromium processes, page hidden ${show(hiddenResults, 'all')}`);
  console.log(`  page / floor page, paired runs     main thread ${paired('main')}, all processes ${paired('all')}`);
  console.log(`  page / lean page, paired runs      main thread ${paired('main', leanResults)}, all processes ${paired('all', leanResults)}`);
  const within = (results) => `${median(results.map((r) => r.tasks)).toFixed(2)}% in its frames' code, ` +
    `${median(results.map((r) => r.puts)).toFixed(2)}% of it in putImageData`;
  console.log(`  of the main thread, animating      ${within(pageResults)}`);
  console.log(`  of the main thread, lean page      ${within(leanResults)}`);
  console.log(`  of the main thread, floor page     ${within(floorResults)}`);
  console.log(`  page size ${(page.length / 1024).toFixed(1)} KB, gzipped ${(gzipSync(page, { level: 9 }).length / 1024).toFixed(1)} KB (goal <= 64 KB)`);
  if (low) {
    console.error('bench/web.mjs: a page put fewer than 95% of the 20 frames a second asked (LOW)');
    process.exitCode = 1;
  }
} finally {
  if (browser) await browser.close();
  site.server.close();
}
