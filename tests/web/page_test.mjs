// The browser page in Debian's headless chromium: its frames, read from its
// canvases, are orvelix-render's pixel for pixel, keys end it as they end the desktop
// program, and it runs opened straight from disk.
//   node page_test.mjs PAGE ORVELIX_RENDER
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { launchChromium, litPixels, readCanvas, serveFolder } from './browser.mjs';

const [pagePath, renderPath] = process.argv.slice(2);
if (!pagePath || !renderPath) {
  console.error('usage: node page_test.mjs PAGE ORVELIX_RENDER');
  process.exit(2);
}

const SEED = 1766400000;
let browser;
let site;
let frames;

before(async () => {
  browser = await launchChromium();
  site = await serveFolder(path.dirname(path.resolve(pagePath)));
  frames = mkdtempSync(path.join(os.tmpdir(), 'orvelix-web-frames.'));
});

after(async () => {
  await browser?.close();
  site?.server.close();
  if (frames) rmSync(frames, { recursive: true, force: true });
});

const pageAddress = (query = '') => `${site.address}/${path.basename(pagePath)}${query}`;

// A page of `width` x `height` CSS pixels at `ratio` device pixels each,
// with what it says on the console.
async function openPage(address, width, height, ratio = 1) {
  const page = await browser.newPage();
  const console = [];
  page.on('console', (message) => console.push(message.text()));
  page.on('pageerror', (error) => console.push(`page error: ${error.message}`));
  await page.setViewport({ width, height, deviceScaleFactor: ratio });
  await page.goto(address);
  return { page, console };
}

// orvelix-render's frames 0 .. count-1 for the seed at width x height,
// with `settings` (as ['--stars', '500']).
function renderFrames(width, height, count, settings = []) {
  const pattern = path.join(frames, `${width}x${height}${settings.join('')}-%d.ppm`);
  execFileSync(renderPath, ['--width', `${width}`, '--height', `${height}`, '--seed', `${SEED}`,
                            '--frames', `${count}`, ...settings, pattern]);
  return (n) => {
    const ppm = readFileSync(pattern.replace('%d', `${n}`));
    const header = `P6\n${width} ${height}\n255\n`;
    assert.equal(ppm.subarray(0, header.length).toString('latin1'), header);
    return ppm.subarray(header.length);
  };
}

// Every canvas pixel is the renderer's, and opaque.
function assertSamePixels(canvas, rgb, what) {
  let differ = 0;
  let first = '';
  for (let p = 0; p < canvas.width * canvas.height; ++p) {
    const c = canvas.rgba.subarray(4 * p, 4 * p + 4);
    const r = rgb.subarray(3 * p, 3 * p + 3);
    if (c[0] !== r[0] || c[1] !== r[1] || c[2] !== r[2] || c[3] !== 255) {
      if (differ++ === 0) first = ` first at (${p % canvas.width}, ${Math.floor(p / canvas.width)}): canvas ${[...c]} renderer ${[...r]}`;
    }
  }
  assert.equal(differ, 0, `${what}: ${differ} pixels differ;${first}`);
}

async function runToFrame(page, frame) {
  await page.evaluate((n) => window.orvelixTest.runTo(n), frame);
  await page.waitForFunction((n) => window.orvelixTest.framesShown >= n, { timeout: 20000 }, frame);
}

async function waitForStars(page) {
  const deadline = Date.now() + 20000;
  while (litPixels(await readCanvas(page)) <= 2000) {
    assert.ok(Date.now() < deadline, 'no stars on the page after 20 s');
    await pause(100);
  }
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('frames', () => {
  test('the canvas in device pixels shows the renderer\'s frames, and a new size starts afresh', async () => {
    // 320 x 200 CSS pixels at two device pixels each: a 640 x 400 screen,
    // drawn in device pixels.
    const { page, console } = await openPage(pageAddress(`?test-seed=${SEED}&pixel-size=1`), 320, 200, 2);
    await page.waitForFunction(() => window.orvelixTest !== undefined);
    const expected = renderFrames(640, 400, 121);
    for (const frame of [1, 41, 121]) {
      await runToFrame(page, frame);
      const canvas = await readCanvas(page);
      assert.deepEqual([canvas.width, canvas.height], [640, 400]);
      assertSamePixels(canvas, expected(frame - 1), `frame ${frame - 1}`);
    }

    // The browser window changes size: the program starts again on the new
    // canvas, its first frame that of a fresh start.
    await page.setViewport({ width: 300, height: 180, deviceScaleFactor: 2 });
    await page.waitForFunction(() => document.getElementById('screen').dataset.width === '600');
    const resized = renderFrames(600, 360, 2);
    await runToFrame(page, 122);
    assertSamePixels(await readCanvas(page), resized(0), 'the first frame after the new size');
    await runToFrame(page, 123);
    assertSamePixels(await readCanvas(page), resized(1), 'the second frame after the new size');
    assert.deepEqual(console.filter((line) => line.startsWith('page error')), []);
    await page.close();
  });
});

describe('settings', () => {
  // The pixel size not given is the device pixel ratio rounded: at 2 and at
  // 1.5 device pixels a CSS pixel, each of the program's pixels is a 2 x 2
  // block.
  for (const [ratio, width, height] of [[2, 640, 400], [1.5, 480, 300]]) {
    test(`at ${ratio} device pixels a CSS pixel, each of the program's pixels is a 2 x 2 block`, async () => {
      const { page, console } = await openPage(pageAddress(`?test-seed=${SEED}`), 320, 200, ratio);
      await page.waitForFunction(() => window.orvelixTest !== undefined);
      const expected = renderFrames(width, height, 3, ['--pixel-size', '2']);
      await runToFrame(page, 3);
      const canvas = await readCanvas(page);
      assert.deepEqual([canvas.width, canvas.height], [width, height]);
      assertSamePixels(canvas, expected(2), 'frame 2 in 2 x 2 blocks');
      assert.deepEqual(console.filter((line) => line.startsWith('page error')), []);
      await page.close();
    });
  }

  test('the address\'s settings draw the renderer\'s frames for the same settings', async () => {
    const query = '&stars=500&period=2.5&mass=100&interval=40&pixel-size=3&background=102030';
    const { page, console } = await openPage(pageAddress(`?test-seed=${SEED}${query}`), 301, 200);
    await page.waitForFunction(() => window.orvelixTest !== undefined);
    const expected = renderFrames(301, 200, 30, ['--stars', '500', '--period', '2.5', '--mass', '100',
                                                 '--interval', '40', '--pixel-size', '3',
                                                 '--background', '102030']);
    for (const frame of [1, 30]) {
      await runToFrame(page, frame);
      assertSamePixels(await readCanvas(page), expected(frame - 1), `frame ${frame - 1}`);
    }
    assert.deepEqual(console.filter((line) => line.startsWith('page error')), []);
    await page.close();
  });

  test('a chosen background keeps no trace of the dots after 200 frames', async () => {
    const { page, console } = await openPage(pageAddress(`?test-seed=${SEED}&background=102040&mass=300`), 320, 200);
    await page.waitForFunction(() => window.orvelixTest !== undefined);
    const expected = renderFrames(320, 200, 200, ['--background', '102040', '--mass', '300']);
    await runToFrame(page, 200);
    const canvas = await readCanvas(page);
    let traces = 0;
    for (let p = 0; p < canvas.width * canvas.height; ++p) {
      const [r, g, b] = canvas.rgba.subarray(4 * p, 4 * p + 3);
      const background = r === 0x10 && g === 0x20 && b === 0x40;
      const star = r === g && g === b && r >= 192;
      traces += !background && !star;
    }
    assert.equal(traces, 0, 'pixels neither the background nor a star\'s grey');
    assertSamePixels(canvas, expected(199), 'frame 199');
    assert.deepEqual(console.filter((line) => line.startsWith('page error')), []);
    await page.close();
  });

  for (const [query, said] of [
    ['?stars=0', 'orvelix: stars takes a whole number from 1 to 100000, not \'0\'.'],
    ['?period=abc', 'orvelix: period takes seconds from 1 to 600, with at most three decimals, not \'abc\'.'],
    ['?pixel-size=9', 'orvelix: pixel-size takes a whole number from 1 to 8, not \'9\'.'],
    ['?stars=5&stars=6', 'orvelix: stars is given twice.'],
    ['?stars=5&stars=100001', 'orvelix: stars is given twice.'],
    ['?star=300', 'orvelix: \'star\' is not a setting; the page takes stars, period, mass, interval, ' +
                  'pixel-size, seed, background and fps.'],
    ['?stars=300&Seed=4', 'orvelix: \'Seed\' is not a setting; the page takes stars, period, mass, ' +
                          'interval, pixel-size, seed, background and fps.'],
    ['?fps=2', 'orvelix: fps takes 0 or 1, not \'2\'.'],
    // A control character is shown, never taken as the value's end.
    ['?stars=5%00x', 'orvelix: stars takes a whole number from 1 to 100000, not \'5\\x00x\'.'],
    ['?background=FFFFFF%00zz', 'orvelix: background takes six hex digits RRGGBB, not \'FFFFFF\\x00zz\'.'],
    ['?seed=1%00-1', 'orvelix: seed takes a whole number from 0 to 4294967295, not \'1\\x00-1\'.'],
    ['?stars=5%0A', 'orvelix: stars takes a whole number from 1 to 100000, not \'5\\x0A\'.'],
  ]) {
    test(`${query} says what is wrong in one line, on the page and in the console, and runs nothing`, async () => {
      const { page, console } = await openPage(pageAddress(query), 320, 200);
      await page.waitForFunction(() => !document.getElementById('status').hidden);
      assert.equal(await page.evaluate(() => document.getElementById('status').textContent), said);
      assert.ok(console.includes(said), console.join('\n'));
      assert.ok(console.includes('orvelix: exit code 2'), console.join('\n'));
      assert.equal(await page.evaluate(() => document.querySelectorAll('#screen canvas').length), 0);
      await page.close();
    });
  }
});

describe('address', () => {
  test('once running, the address holds the seed it drew beside the settings given, in place', async () => {
    const { page } = await openPage(pageAddress('?stars=300&period=5'), 320, 200);
    const before = await page.evaluate(() => history.length);
    await page.waitForFunction(() => new URLSearchParams(location.search).has('seed'), { timeout: 10000 });
    const query = new URL(page.url()).searchParams;
    assert.match(query.get('seed'), /^[0-9]+$/);
    assert.deepEqual([query.get('stars'), query.get('period')], ['300', '5']);
    assert.equal(await page.evaluate(() => history.length), before, 'a new history entry');
    await page.close();

    // The seed drawn is the field's: the virtual clock's second, and a seed
    // given stays as it was.
    for (const [given, seed] of [[`?test-seed=${SEED}`, `${SEED}`], [`?test-seed=${SEED}&seed=7`, '7']]) {
      const opened = await openPage(pageAddress(given), 320, 200);
      await opened.page.waitForFunction(() => window.orvelixTest !== undefined);
      assert.deepEqual(new URL(opened.page.url()).searchParams.getAll('seed'), [seed]);
      await opened.page.close();
    }
  });

  test('fps=1 lays the frame rate over the bottom-left corner, on the background', async () => {
    // The label's dark text on a light background, where no star is black.
    const blackInCorner = async (query) => {
      const { page } = await openPage(pageAddress(`?test-seed=${SEED}&background=e0e0d0${query}`), 320, 200);
      await page.waitForFunction(() => window.orvelixTest !== undefined);
      await runToFrame(page, 30);  // the first rate after a second
      const canvas = await readCanvas(page);
      let black = 0;
      for (let y = canvas.height - 40; y < canvas.height; ++y) {
        for (let x = 0; x < 100; ++x) {
          const [r, g, b] = canvas.rgba.subarray(4 * (y * canvas.width + x), 4 * (y * canvas.width + x) + 3);
          black += r === 0 && g === 0 && b === 0;
        }
      }
      await page.close();
      return black;
    };
    assert.ok(await blackInCorner('&fps=1') > 30, 'no label in the corner');
    assert.equal(await blackInCorner(''), 0);
    assert.equal(await blackInCorner('&fps=0'), 0);
  });
});

describe('keys', () => {
  // Whether the canvas changes over a little while.
  async function stillAnimating(page) {
    const before = await readCanvas(page);
    await pause(400);
    return !before.rgba.equals((await readCanvas(page)).rgba);
  }

  const endings = [
    { name: 'x', press: (keyboard) => keyboard.press('x') },
    { name: 'Escape', press: (keyboard) => keyboard.press('Escape') },
  ];
  for (const ending of endings) {
    test(`X and Ctrl+x leave it running; ${ending.name} ends it with exit code 0 and the last frame stays`, async () => {
      const { page, console } = await openPage(pageAddress(), 640, 400);
      await waitForStars(page);
      assert.ok(await stillAnimating(page), 'the animation runs');

      await page.keyboard.press('X');
      await page.keyboard.down('Control');
      await page.keyboard.press('x');
      await page.keyboard.up('Control');
      assert.ok(await stillAnimating(page), 'X and Ctrl+x leave it running');
      assert.equal(await page.$eval('#status', (line) => line.hidden), true);

      await ending.press(page.keyboard);
      await page.waitForFunction(() => !document.getElementById('status').hidden, { timeout: 5000 });
      assert.match(await page.$eval('#status', (line) => line.textContent), /ended.*[Rr]eload/);
      assert.ok(console.includes('orvelix: exit code 0'), `console: ${console.join(' | ')}`);
      const last = await readCanvas(page);
      assert.ok(litPixels(last) > 2000, 'the last frame stays on the canvas');
      assert.ok(!(await stillAnimating(page)), 'no frame is drawn after the end');
      await page.close();
    });
  }
});

describe('full screen and the pointer', () => {
  const fullScreen = (page) => page.evaluate(() => document.fullscreenElement !== null);
  const ended = (page) => page.$eval('#status', (line) => !line.hidden);

  test('a click, a double-click or f enters full screen, the first Esc only leaves it, x still ends it', async () => {
    const { page, console } = await openPage(pageAddress(), 640, 400);
    await waitForStars(page);
    const entries = [
      { name: 'a click', enter: () => page.mouse.click(100, 100) },
      { name: 'a double-click', enter: () => page.mouse.click(120, 90, { clickCount: 2 }) },
      { name: 'f', enter: () => page.keyboard.press('f') },
    ];
    for (const entry of entries) {
      assert.equal(await fullScreen(page), false, `before ${entry.name}`);
      await entry.enter();
      await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });
      assert.equal(await ended(page), false, `the Esc after ${entry.name} ended the animation`);
    }
    await page.keyboard.press('f');
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
    await page.keyboard.press('x');
    await page.waitForFunction(() => !document.getElementById('status').hidden, { timeout: 5000 });
    assert.ok(console.includes('orvelix: exit code 0'), `console: ${console.join(' | ')}`);
    await page.close();
  });

  test('a tap on a touch screen enters full screen as a click does', async () => {
    const { page } = await openPage(pageAddress(), 640, 400);
    await page.setViewport({ width: 640, height: 400, hasTouch: true });
    await waitForStars(page);
    await page.touchscreen.tap(200, 150);
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
    assert.equal(await ended(page), false);
    await page.close();
  });

  test('the pointer hides after a moment without movement and comes back when it moves', async () => {
    const { page } = await openPage(pageAddress(), 640, 400);
    await waitForStars(page);
    const cursor = () => page.evaluate(() => getComputedStyle(document.documentElement).cursor);
    await page.mouse.move(50, 50);
    assert.notEqual(await cursor(), 'none', 'hidden while it moves');
    await pause(2500);
    assert.equal(await cursor(), 'none', 'still shown after 2.5 s without movement');
    await page.mouse.move(80, 60);
    assert.notEqual(await cursor(), 'none', 'hidden after it moved again');
    await page.close();
  });
});

describe('a hidden page', () => {
  test('draws nothing while hidden, and once shown again goes on at 20 frames a second', async () => {
    const { page } = await openPage(pageAddress(), 640, 400);
    await waitForStars(page);
    // Every put on a canvas, by time; a paint's puts come in one task.
    await page.evaluate(() => {
      window.putTimes = [];
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        window.putTimes.push(performance.now());
        return put.apply(this, args);
      };
      window.setHidden = (hidden) => {
        Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
        Object.defineProperty(document, 'visibilityState',
                              { value: hidden ? 'hidden' : 'visible', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      };
    });
    const paintsWithin = (ms) => page.evaluate(async (ms) => {
      window.putTimes = [];
      await new Promise((resolve) => setTimeout(resolve, ms));
      let paints = 0;
      for (let i = 0; i < window.putTimes.length; ++i)
        paints += i === 0 || window.putTimes[i] - window.putTimes[i - 1] > 5;
      return paints;
    }, ms);
    assert.ok(await paintsWithin(500) >= 8, 'fewer than 8 paints in 0.5 s while shown');
    await page.evaluate(() => window.setHidden(true));
    await pause(100);  // a paint under way ends
    assert.equal(await paintsWithin(1000), 0, 'painted while hidden');
    await page.evaluate(() => window.setHidden(false));
    // The frame of the moment, then the usual pace: no burst of missed frames.
    const shown = await paintsWithin(500);
    assert.ok(shown >= 8 && shown <= 12, `${shown} paints in the first 0.5 s shown again`);
    await page.close();
  });
});

describe('very large screens', () => {
  // Two screen-sized buffers of these would pass what wasm memory holds: the
  // page draws them in larger pixels instead.
  for (const [width, height, ratio] of [[16384, 16384, 1], [7680, 4320, 4], [10000, 10000, 1.7]]) {
    test(`${width} x ${height} CSS pixels at a ratio of ${ratio} draws the star field`, async () => {
      const { page, console } = await openPage(pageAddress(), width, height, ratio);
      const lit = () => page.evaluate(() => {
        let count = 0;
        for (const canvas of document.querySelectorAll('#screen canvas')) {
          const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
          for (let i = 0; i < data.length; i += 4) count += data[i] > 0 || data[i + 1] > 0 || data[i + 2] > 0;
        }
        return count;
      });
      const deadline = Date.now() + 30000;
      while (await lit() <= 3000) {
        const said = console.filter((line) => !line.startsWith('Canvas2D')).slice(0, 5);
        assert.ok(Date.now() < deadline, `no stars after 30 s; console: ${said.join(' | ')}`);
        await pause(500);
      }
      const screen = await page.evaluate(() => ({ ...document.getElementById('screen').dataset }));
      assert.ok(Number(screen.width) * Number(screen.height) <= 40000000, JSON.stringify(screen));
      assert.deepEqual(console.filter((line) => /Aborted|page error/.test(line)), []);
      await page.close();
    });
  }
});

describe('opened from disk', () => {
  test('the page opened as a file draws stars', async () => {
    const { page, console } = await openPage(pathToFileURL(path.resolve(pagePath)).href, 640, 400);
    await waitForStars(page);
    assert.ok(litPixels(await readCanvas(page)) > 3000);
    assert.deepEqual(console.filter((line) => line.startsWith('page error')), []);
    await page.close();
  });
});
