// The browser page's cost in headless chromium at a size, side by side with
// the native build in the same run: the frame's compute in wasm and
// natively, the CPU of chromium's renderer main thread and of all its
// processes while the page animates, next to two floors (a page with the
// same canvas grid that puts one 8 x 8 square 20 times a second, and a blank
// page), and the page's size gzipped; beside each cost, the frames per
// second the page put on its canvases meanwhile.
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
const TICKS_PER_SECOND = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// CPU seconds of a process (or one of its threads) so far.
function cpuSeconds(statPath) {
  try {
    const fields = readFileSync(statPath, 'utf8').split(') ')[1].split(' ');
    return (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
  } catch {
    return 0;  // gone meanwhile
  }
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
    all += cpuSeconds(`/proc/${pid}/stat`);
    if (renderer) main += cpuSeconds(`/proc/${pid}/task/${pid}/stat`);
  }
  return { all, main };
}

// Counts, from outside the page's own code, the frames that reach its
// canvases: a task that puts pixels on any canvas, however many puts it
// makes, is one frame. The mark is cleared in a microtask, once the task's
// own code has run, so that counting adds no task of its own to the page.
function countFrames() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  let inFrame = false;
  window.framesCounted = 0;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (!inFrame) {
      inFrame = true;
      ++window.framesCounted;
      queueMicrotask(() => { inFrame = false; });
    }
    return put.apply(this, args);
  };
}

// Percent of one core over `seconds` with the page that `open` loads, at
// W x H, and the frames per second it showed meanwhile.
async function measurePage(browser, open) {
  const page = await browser.newPage();
  await page.setViewport({ width: W, height: H, deviceScaleFactor: 1 });
  await open(page);
  await pause(3000);  // start-up and the first full frame are not the steady state
  await page.evaluate(countFrames);
  const before = sample(browser);
  const start = process.hrtime.bigint();
  await pause(Number(seconds) * 1000);
  const after = sample(browser);
  const wall = Number(process.hrtime.bigint() - start) / 1e9;
  const frames = await page.evaluate(() => window.framesCounted);
  await page.close();
  return {
    main: (100 * (after.main - before.main)) / wall,
    all: (100 * (after.all - before.all)) / wall,
    fps: frames / wall,
  };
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
const browser = await launchChromium();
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
  const floorPage = readFileSync(new URL('web_floor.html', import.meta.url), 'utf8');
  const pageResults = [];
  const floorResults = [];
  const blankResults = [];
  const hiddenResults = [];
  // A tab in the background, as the page sees one: document.hidden and a
  // visibilitychange (headless chromium has no background tabs of its own).
  const hide = () => {
    Object.defineProperty(document, 'hidden', { value: true, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  };
  for (let run = 0; run < Number(runs); ++run) {
    // Interleaved, so that the machine's drift touches all alike.
    pageResults.push(await measurePage(browser, (page) => page.goto(`${site.address}/orvelix.html`)));
    floorResults.push(await measurePage(browser, (page) => page.setContent(floorPage)));
    blankResults.push(await measurePage(browser, (page) => page.goto('about:blank')));
    hiddenResults.push(await measurePage(browser, async (page) => {
      await page.goto(`${site.address}/orvelix.html`);
      await pause(1000);
      await page.evaluate(hide);
    }));
  }
  const page = readFileSync(path.join(webBuild, 'orvelix.html'));
  // Each run's frames per second beside its cost.
  const show = (results, key) =>
    `${median(results.map((r) => r[key])).toFixed(2)}% (${results.map((r) => r[key].toFixed(2)).join(', ')})` +
    `  at ${median(results.map((r) => r.fps)).toFixed(1)} frames/s`;

  console.log(`browser page at ${W}x${H}, ${runs} interleaved runs of ${seconds} s, medians (each run):`);
  console.log(`  frame compute, native build        ${median(nativeTimes).toFixed(1)} us`);
  console.log(`  frame compute, wasm in chromium    ${median(wasmTimes).toFixed(1)} us`);
  console.log(`  wasm / native, paired runs         ${median(ratios).toFixed(2)} x` +
              ` (${ratios.map((r) => r.toFixed(2)).join(', ')}; goal <= 1.3)`);
  console.log(`  renderer main thread, animating    ${show(pageResults, 'main')}   (goal <= 3%)`);
  console.log(`  renderer main thread, floor page   ${show(floorResults, 'main')}`);
  console.log(`  renderer main thread, blank page   ${show(blankResults, 'main')}`);
  console.log(`  renderer main thread, page hidden  ${show(hiddenResults, 'main')}`);
  console.log(`  all chromium processes, animating  ${show(pageResults, 'all')}`);
  console.log(`  all chromium processes, floor page ${show(floorResults, 'all')}`);
  console.log(`  all chromium processes, blank page ${show(blankResults, 'all')}`);
  console.log(`  all chromium processes, page hidden ${show(hiddenResults, 'all')}`);
  console.log(`  page size ${(page.length / 1024).toFixed(1)} KB, gzipped ${(gzipSync(page, { level: 9 }).length / 1024).toFixed(1)} KB (goal <= 64 KB)`);
} finally {
  await browser.close();
  site.server.close();
}
