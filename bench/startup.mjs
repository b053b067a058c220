// Start-up of the desktop program next to a bare web view, in the same run:
// the time from starting each to its page ready (the editor's root rendered;
// the bare view's one-line page loaded), the memory (PSS) summed over all its
// processes at that moment, their ratios, and the size of the stripped program.
//
// Build with the benchmark programs, then run under an X server of its own:
//   cmake -S . -B build -DTINDREL_BENCH=ON && cmake --build build
//   scripts/with-xvfb node bench/startup.mjs
// BUILD_DIR picks another build folder; BENCH_ROUNDS the number of rounds (9);
// BENCH_COMPARE names a second build folder whose program runs in the same rounds, for
// a before-and-after comparison on a machine whose load changes from minute to minute.
// BENCH_TRACE makes both programs print each step of their start, and adds for each
// program the medians of two spans that leave out the launch of the processes: from
// the load's start to the root rendered, by the shell's clock, and the page's own time
// from navigation to the root rendered.
import { spawn, execFileSync } from "node:child_process";
import { copyFileSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { descendants, pssMB } from "../scripts/webkit-driver.mjs";

const BUILD = process.env.BUILD_DIR ?? new URL("../build", import.meta.url).pathname;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 9);
const TRACING = process.env.BENCH_TRACE !== undefined;
const PROGRAMS = {
  "bare web view": join(BUILD, "src/main/tindrel_bench_reference"),
  "tindrel-studio": join(BUILD, "src/main/tindrel_bench_program"),
};
if (process.env.BENCH_COMPARE) PROGRAMS["compared build"] = join(process.env.BENCH_COMPARE, "src/main/tindrel_bench_program");

// Each program keeps one home with its data and caches for every round, as a
// user's does from one start to the next; all are removed at the end.
const homes = new Map();
function homeOf(path) {
  if (!homes.has(path)) homes.set(path, mkdtempSync(join(tmpdir(), "tindrel-bench-")));
  return homes.get(path);
}

// Starts `path`; answers the milliseconds until it printed "ready" and the PSS
// of it and every process below it at that moment.
function measure(path) {
  const home = homeOf(path);
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CACHE_HOME: join(home, "cache") };
  return new Promise((done, fail) => {
    const started = process.hrtime.bigint();
    const child = spawn(path, [], { env, stdio: ["pipe", "pipe", TRACING ? "pipe" : "inherit"] });
    let output = "";
    let trace = "";
    child.stderr?.on("data", (chunk) => {
      trace += chunk;
      process.stderr.write(chunk);
    });
    const timer = setTimeout(() => fail(new Error(`${path} was not ready within 60 s`)), 60_000);
    child.on("error", fail);
    child.stdout.on("data", (chunk) => {
      output += chunk;
      if (!output.includes("ready\n") || child.measured) return;
      child.measured = true;
      const ms = Number(process.hrtime.bigint() - started) / 1e6;
      const pids = [child.pid, ...descendants(child.pid)];
      const pss = pids.reduce((sum, pid) => sum + pssMB(pid), 0);
      child.stdin.end();
      child.on("exit", () => {
        clearTimeout(timer);
        done({ ms, pss, processes: pids.length, ...traced(trace) });
      });
    });
  });
}

// From a program's trace: the milliseconds from its load's start to its root rendered
// (the bare view: its load finished), and the page's own mark of its root rendered.
function traced(trace) {
  const at = (step) => Number(new RegExp(`([\\d.]+) ms  ${step}`).exec(trace)?.[1] ?? NaN);
  const end = trace.includes("root rendered") ? at("root rendered") : at("load finished");
  const page = /^page: (.*)$/m.exec(trace);
  const mark = page ? JSON.parse(page[1]).marks.find(([name]) => name === "root rendered")?.[1] : undefined;
  return { loading: end - at("load started"), page: mark ?? NaN };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const samples = Object.fromEntries(Object.keys(PROGRAMS).map((name) => [name, []]));
// A first start of each fills the disk cache and the programs' own caches.
for (const path of Object.values(PROGRAMS)) await measure(path);
for (let round = 0; round < ROUNDS; round++) {
  for (const [name, path] of Object.entries(PROGRAMS)) samples[name].push(await measure(path));
}

const figures = {};
for (const [name, runs] of Object.entries(samples)) {
  figures[name] = { ms: median(runs.map((r) => r.ms)), pss: median(runs.map((r) => r.pss)), processes: runs[0].processes };
  console.log(`${name.padEnd(16)} ready ${figures[name].ms.toFixed(0).padStart(5)} ms   ` +
    `PSS ${figures[name].pss.toFixed(1).padStart(6)} MB over ${figures[name].processes} processes   (median of ${runs.length})`);
}
if (TRACING) {
  for (const [name, runs] of Object.entries(samples)) {
    const page = median(runs.map((r) => r.page));
    console.log(`${name.padEnd(16)} load started to ready ${median(runs.map((r) => r.loading)).toFixed(0).padStart(4)} ms` +
      (Number.isNaN(page) ? "" : `   page's own time to its root rendered ${page.toFixed(0)} ms`));
  }
}
for (const home of homes.values()) rmSync(home, { recursive: true, force: true });
const bare = figures["bare web view"];
const ours = figures["tindrel-studio"];
const ratios = (program) => `start-up ${(program.ms / bare.ms).toFixed(2)}, memory ${(program.pss / bare.pss).toFixed(2)}`;
console.log(`ratios: ${ratios(ours)} (targets at most 1.25)`);
if (figures["compared build"]) console.log(`ratios of the compared build: ${ratios(figures["compared build"])}`);

const stripped = join(mkdtempSync(join(tmpdir(), "tindrel-size-")), "tindrel-studio");
copyFileSync(join(BUILD, "src/main/tindrel-studio"), stripped);
execFileSync("strip", [stripped]);
const bytes = statSync(stripped).size;
console.log(`stripped tindrel-studio with every page file inside: ${bytes} bytes (${(bytes / 1e6).toFixed(2)} MB; target under 1 MB)`);
rmSync(stripped, { force: true });
