// The page's speed in WebKitGTK, the engine the desktop program ships in, next to headless
// Chromium in the same run: pencil moves, shape previews and presses on a 256 by 256
// drawing, and the memory that 2,000 presses add. Each figure is printed with its ratio.
// Every press lands on a cell it changes; a press or batch that changes no cell stops the run.
//
// Run by hand after building the page, under an X server of its own:
//   scripts/with-xvfb node bench/engines.mjs
// WEBKIT_ARGS passes extra MiniBrowser flags (for example "--enable-2d-canvas-acceleration=false");
// variables such as WEBKIT_DISABLE_COMPOSITING_MODE=1 reach the browser as they are.
// BENCH_ENGINES=webkit (or chromium) runs one engine alone.
import { readFileSync } from "node:fs";
import { chromium } from "playwright-core";
import { startServer } from "../scripts/serve-dist.mjs";
import { installBench } from "./page-side.mjs";
import { commandName, descendants, openWebKit, pssMB } from "../scripts/webkit-driver.mjs";

const DIST = process.env.TINDREL_DIST ?? new URL("../dist", import.meta.url).pathname;
const WIDTH = 1500;
const HEIGHT = 950;
// Cross-origin isolation gives the page a fine-grained clock in every engine.
const ISOLATED = { "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp" };
const ENGINES = (process.env.BENCH_ENGINES ?? "webkit,chromium").split(",");
// BENCH_QUICK=1 takes a tenth of the samples, for a first look.
const SHARE = process.env.BENCH_QUICK ? 0.1 : 1;
const COUNTS = Object.fromEntries(
  Object.entries({ pencil: 2000, rect: 500, curve: 500, line: 500, circle: 500, batches: 20, presses: 200 }).map(([k, n]) => [k, Math.ceil(n * SHARE)]),
);

async function openChromium(url) {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"],
  });
  const context = await browser.newContext({ viewport: { width: WIDTH, height: HEIGHT } });
  await context.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
  const page = await context.newPage();
  await page.goto(url);
  return {
    run: (source, ...args) => page.evaluate(`(${source})(...${JSON.stringify(args)})`),
    processes: () => descendants(process.pid).filter((pid) => /chrom/i.test(commandName(pid))),
    close: () => browser.close(),
  };
}

function quantiles(samples) {
  const sorted = samples.filter(Number.isFinite).sort((a, b) => a - b);
  if (sorted.length < samples.length) process.stderr.write(`${samples.length - sorted.length} steps drew nothing\n`);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { n: sorted.length, p50: at(0.5), p95: at(0.95) };
}

/** Resident memory in MB: the page's own processes and every process of the browser. */
function memory(session) {
  const pids = session.processes();
  const page = pids.filter((pid) => /WebKitWebProces|chrom/i.test(commandName(pid)) && isPageProcess(pid));
  const sum = (list) => list.reduce((total, pid) => total + pssMB(pid), 0);
  return { page: sum(page), all: sum(pids) };
}

function isPageProcess(pid) {
  const name = commandName(pid);
  if (name.startsWith("WebKitWebProces")) return true;
  try {
    return /--type=renderer/.test(readCmdline(pid));
  } catch {
    return false;
  }
}

const readCmdline = (pid) => readFileSync(`/proc/${pid}/cmdline`, "utf8");

/** A sequence that did not do what its figure is meant to measure: no figure can be trusted. */
class BenchFault extends Error {}

const PART = 100;
const settle = (ms) => new Promise((r) => setTimeout(r, ms));

async function measure(name, session, figures) {
  const call = (method, ...args) => session.run(`(...a) => window.__bench.${method}(...a)`, ...args);
  /** Runs a sequence and fetches its samples, asking again when an answer got lost. */
  const sampled = async (method, ...args) => {
    await call(method, ...args).catch((err) => process.stderr.write(`${name}: ${method}: ${err.message.slice(0, 120)}\n`));
    for (let attempt = 1; ; attempt++) {
      let taken;
      try {
        taken = JSON.parse(await call("takeSamples"));
      } catch (err) {
        if (attempt === 3) throw err;
        continue;
      }
      if (taken.fault) throw new BenchFault(`${name}: ${taken.fault}`);
      return taken;
    }
  };
  await session.run(
    `async () => { for (let i = 0; i < 600 && !document.querySelector("canvas.canvas-pixels"); i++) await new Promise((r) => setTimeout(r, 50)); }`,
  );
  await session.run(installBench.toString());
  const isolated = await call("isolated");
  const cell = await call("prepare");
  process.stderr.write(`${name}: cross-origin isolated ${isolated}, ${cell} px a cell\n`);
  const inParts = async (method, count) => {
    const samples = [];
    for (let from = 0; from < count; from += PART) {
      samples.push(...(await sampled(method, from, Math.min(PART, count - from))));
      if (samples.length % 500 === 0 || samples.length === count) process.stderr.write(`${name}: ${method} ${samples.length} of ${count}\n`);
    }
    return samples;
  };
  const phases = async (label) => process.stderr.write(`${name}: ${label} medians ${await call("takePhases")}\n`);
  await call("pencilDown");
  await call("takePhases");
  const pencil = await inParts("pencilMoves", COUNTS.pencil);
  figures.pencil = quantiles(pencil);
  // Whether a long stroke slows down as it goes: its first and its last eighth.
  const eighth = Math.ceil(pencil.length / 8);
  figures.strokeStart = quantiles(pencil.slice(0, eighth));
  figures.strokeEnd = quantiles(pencil.slice(-eighth));
  await phases("pencil");
  await call("pencilUp");
  await call("rectDown");
  await call("takePhases");
  figures.rect = quantiles(await inParts("rectMoves", COUNTS.rect));
  await phases("rectangle preview");
  await call("cancel");
  await call("curveDown");
  await call("takePhases");
  figures.curve = quantiles(await inParts("curveMoves", COUNTS.curve));
  await phases("curve preview");
  await call("cancel");
  for (const [key, label] of [["line", "line preview"], ["circle", "circle preview"]]) {
    await call(`${key}Down`);
    await call("takePhases");
    figures[key] = quantiles(await inParts(`${key}Moves`, COUNTS[key]));
    await phases(label);
    await call("cancel");
  }
  await call("paintAll");
  await settle(2000);
  const before = memory(session);
  const batches = await sampled("pressBatches", COUNTS.batches);
  await settle(2000);
  const after = memory(session);
  figures.batch = quantiles(batches.map((ms) => (ms === null ? null : ms / 100)));
  await call("takePhases");
  figures.press = quantiles(await sampled("presses", COUNTS.presses));
  await phases("single press");
  figures.memory = { page: after.page - before.page, all: after.all - before.all };
  process.stderr.write(`${name}: done\n`);
}

const ms = (v) => (v === undefined ? "–" : v < 1 ? v.toFixed(3) : v.toFixed(1));
const ratio = (a, b) => (a !== undefined && b !== undefined && b > 0 ? `${(a / b).toFixed(1)}×` : "–");

function report(results) {
  const [w, c] = [results.webkit, results.chromium];
  const rows = [
    ["pencil move to layers drawn (2,000 moves)", "pencil"],
    ["… its first eighth of moves", "strokeStart"],
    ["… its last eighth of moves", "strokeEnd"],
    ["filled rectangle preview, whole grid (500 moves)", "rect"],
    ["curve preview (500 moves)", "curve"],
    ["line preview from a corner (500 moves)", "line"],
    ["circle preview, radius 1 to 127 (500 moves)", "circle"],
    ["one press in batches of 100 (2,000 presses)", "batch"],
    ["single press and release to layers drawn (200)", "press"],
  ];
  const lines = [
    "| measure (256 by 256 drawing) | WebKitGTK p50 / p95 ms | Chromium p50 / p95 ms | ratio p50 / p95 |",
    "|---|---|---|---|",
  ];
  for (const [label, key] of rows) {
    lines.push(`| ${label} | ${ms(w?.[key]?.p50)} / ${ms(w?.[key]?.p95)} | ${ms(c?.[key]?.p50)} / ${ms(c?.[key]?.p95)} | ` +
      `${ratio(w?.[key]?.p50, c?.[key]?.p50)} / ${ratio(w?.[key]?.p95, c?.[key]?.p95)} |`);
  }
  const mb = (v) => (v === undefined ? "–" : `${v >= 0 ? "+" : ""}${v.toFixed(1)} MB`);
  lines.push(`| memory over 2,000 presses, page process / all (PSS) | ${mb(w?.memory?.page)} / ${mb(w?.memory?.all)} | ` +
    `${mb(c?.memory?.page)} / ${mb(c?.memory?.all)} | – |`);
  console.log(lines.join("\n"));
}

const { server, url } = await startServer(DIST, 0, "127.0.0.1", ISOLATED);
const results = {};
try {
  for (const engine of ENGINES) {
    const session = engine === "webkit"
      ? await openWebKit(url, { width: WIDTH, height: HEIGHT, args: (process.env.WEBKIT_ARGS ?? "").split(" ").filter(Boolean) })
      : await openChromium(url);
    results[engine] = {};
    try {
      await measure(engine, session, results[engine]);
    } catch (err) {
      if (err instanceof BenchFault) throw err;
      // A page process that dies (the compositor of some engines does under load) ends the
      // engine's run; what was measured until then is still shown.
      console.log(`${engine} stopped: ${err.message.split("\n")[0]}`);
    } finally {
      await session.close().catch(() => {});
    }
  }
  report(results);
} finally {
  server.closeAllConnections();
  server.close();
}
