// The desktop program on a large project library: a library of N MiB of painted 256 by 256
// projects (N as the list the page sends in one save, JSON without spaces), in a store file
// written as the program writes it; a save with Ctrl+S under a new name and a delete of the
// first row, each timed from the input to the store file replaced with the change in it; the
// first listing; then the peak memory (VmHWM) of the program and of its web process. When the
// machine has less than 2 GiB left, the program is stopped and the peaks it had reached are
// said instead.
//
// Beside each figure, its floor measured in the same run on the same files: for a save or a
// delete, the list turned into JSON text and a durable write (write, flush, rename, flush the
// folder) of the store file; for the listing, reading and parsing the store file.
//
// Run under an X server of its own after building the program:
//   scripts/with-xvfb node bench/library_size.mjs [MiB | small]      (256 when not given;
//   "small" is a library of 5 projects of 40 by 40)
// BUILD_DIR picks the build folder (build).
import { spawn, execFileSync } from "node:child_process";
import { closeSync, fsyncSync, mkdirSync, mkdtempSync, openSync, readFileSync, readSync, renameSync, rmSync, statSync, unlinkSync, writeFileSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as pause } from "node:timers/promises";
import { decode } from "fast-png";
import { commandName, descendants } from "../scripts/webkit-driver.mjs";

const MiB = 1024 * 1024;
const SMALL = process.argv[2] === "small";
const SIZE_MIB = SMALL ? 0 : Number(process.argv[2] ?? 256);
const BUILD = process.env.BUILD_DIR ?? new URL("../build", import.meta.url).pathname;
const PROGRAM = join(BUILD, "src/main/tindrel-studio");
const CLOSE_WINDOW = join(BUILD, "tests/desktop/tindrel-close-window");
const settings = JSON.parse(readFileSync(new URL("../config/settings.json", import.meta.url), "utf8"));
const STORE_FILE = join(settings.app_identifier, "tindrel-projects.json");
const KEY = "tindrel:projects";
// Generous bounds: a library of a gigabyte takes minutes to read, send and write.
const BOUND_MS = 20 * 60_000;
const LEAST_AVAILABLE_MB = 2048;

if (!process.env.DISPLAY) throw new Error("no DISPLAY: run under scripts/with-xvfb");

// Why the program was stopped, when the benchmark stopped it.
let stopped = "";

/**
 * Waits for `probe` to answer something truthy, asking every `everyMs`, for at most BOUND_MS;
 * gives up at once when the program has ended.
 */
async function waitFor(what, probe, everyMs = 50) {
  const deadline = Date.now() + BOUND_MS;
  for (;;) {
    if (program.exitCode !== null || program.signalCode !== null) throw new Error(`the program ended ${stopped || "by itself"} while waiting for ${what}`);
    const answer = await probe();
    if (answer) return answer;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await pause(everyMs);
  }
}

/**
 * Writes the library as the store writes its file, indented by two spaces, one project at a
 * time: projects of `side` by `side` cells until the list the page would send holds `atLeast`
 * bytes, or `count` of them. Answers the list's size in bytes as the page sends it.
 */
function writeLibrary(file, { atLeast = Infinity, count = Infinity, side = 256 }) {
  const cell = { a: 1, b: 90, g: 200, r: 12 };
  const pixels = Array.from({ length: side }, () => Array.from({ length: side }, () => cell));
  const fd = openSync(file, "w");
  let bytes = 2;
  writeSync(fd, `{\n  "${KEY}": [`);
  for (let i = 1; bytes <= atLeast && i <= count; i++) {
    const project = { gridH: side, gridW: side, id: `field${String(i).padStart(4, "0")}`, name: `Field ${i}`, overlayPaths: [], pixels, updated: 1767225600000 };
    const text = JSON.stringify(project);
    writeSync(fd, (i > 1 ? "," : "") + "\n    " + JSON.stringify(project, null, 2).replaceAll("\n", "\n    "));
    bytes += Buffer.byteLength(text) + (i > 1 ? 1 : 0);
  }
  writeSync(fd, "\n  ]\n}");
  closeSync(fd);
  return bytes;
}

/** Milliseconds that `work` takes, the best of three. */
function timed(work) {
  let best = Infinity;
  for (let round = 0; round < 3; round++) {
    const start = process.hrtime.bigint();
    work();
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return best;
}

/** Writes `bytes` durably beside `file` under a name of its own, as a save writes the store file. */
function durableWrite(file, bytes) {
  const folder = join(file, "..");
  const temp = join(folder, ".floor-write");
  const fd = openSync(temp, "w");
  writeSync(fd, bytes);
  fsyncSync(fd);
  closeSync(fd);
  renameSync(temp, join(folder, "floor-copy.json"));
  const dir = openSync(folder, "r");
  fsyncSync(dir);
  closeSync(dir);
}

/**
 * The library in the store file's bytes. A file past what one JavaScript string may hold is
 * parsed a project at a time, split where the list's indented records end.
 */
function parseLibrary(bytes) {
  if (bytes.length < 400 * MiB) return JSON.parse(bytes.toString())[KEY];
  const list = [];
  let start = bytes.indexOf("\n    {");
  while (start >= 0) {
    const end = bytes.indexOf("\n    }", start) + 6;
    list.push(JSON.parse(bytes.subarray(start, end).toString()));
    start = bytes.indexOf("\n    {", end);
  }
  return list;
}

/** The floors of the store file as it is now: what a save, a delete and a listing cannot go below. */
function floors(file) {
  const bytes = readFileSync(file);
  const list = parseLibrary(bytes);
  const stringifyMs = timed(() => JSON.stringify(list));
  const writeMs = timed(() => durableWrite(file, bytes));
  unlinkSync(join(file, "..", "floor-copy.json"));
  const readParseMs = timed(() => parseLibrary(readFileSync(file)));
  return { stringifyMs, writeMs, saveMs: stringifyMs + writeMs, readParseMs };
}

const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
const ratio = (ms, floorMs) => `${(ms / floorMs).toFixed(1)}× its floor of ${seconds(floorMs)}`;

/** `length` bytes of the file from `at` (negative: from its end), as text. */
function slice(file, at, length) {
  const fd = openSync(file, "r");
  try {
    const start = at < 0 ? Math.max(0, statSync(file).size + at) : at;
    const buffer = Buffer.alloc(length);
    return buffer.subarray(0, readSync(fd, buffer, 0, length, start)).toString();
  } finally {
    closeSync(fd);
  }
}

const inode = (file) => statSync(file, { throwIfNoEntry: false })?.ino;

const xdotool = (...args) => execFileSync("xdotool", args.map(String)).toString();

function screenshot() {
  const image = decode(execFileSync("import", ["-window", "root", "png24:-"], { maxBuffer: 64 * MiB }));
  const offset = (x, y) => (y * image.width + x) * image.channels;
  return {
    at: (x, y) => image.data.subarray(offset(x, y), offset(x, y) + 3),
    line: (rect, y) => Buffer.from(image.data.buffer, image.data.byteOffset + offset(rect.x, y), rect.width * image.channels),
  };
}

/** The first screenshot whose `rect` is as in the one before: the page has drawn its change. */
async function settled(rect) {
  let last = screenshot();
  return waitFor("the screen to settle", () => {
    const next = screenshot();
    let same = true;
    for (let y = rect.y; same && y < rect.y + rect.height; y++) same = last.line(rect, y).equals(next.line(rect, y));
    last = next;
    return same && next;
  }, 100);
}

/**
 * The middle of the first Delete of the saved projects' list: rose text in the right part of
 * the project panel, below the name field. The middle, since a list long enough to scroll has
 * its scroll bar over the text's right end.
 */
function firstDelete(shot, window) {
  const rose = ([r, g, b]) => r > 200 && r - g > 50 && Math.abs(g - b) < 25;
  const xs = [];
  for (let x = window.x + Math.round(window.width * 0.9); x < window.x + window.width - 16; x++) xs.push(x);
  for (let top = window.y + 310; top < window.y + window.height; top++) {
    if (!xs.some((x) => rose(shot.at(x, top)))) continue;
    const inText = xs.filter((x) => [0, 2, 4, 6, 8].some((down) => rose(shot.at(x, top + down))));
    return { x: Math.round((inText[0] + inText.at(-1)) / 2), y: top + 4 };
  }
  return null;
}

/** Memory the machine can still give, in MB. */
function availableMB() {
  return Number(/^MemAvailable:\s+(\d+)/m.exec(readFileSync("/proc/meminfo", "utf8"))?.[1] ?? 0) / 1024;
}

function vmHwmMB(pid) {
  try {
    return Number(/^VmHWM:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) / 1024;
  } catch {
    return 0;
  }
}

const home = mkdtempSync(join(tmpdir(), "tindrel-bench-library-"));
const storeFile = join(home, "data", STORE_FILE);
mkdirSync(join(home, "data", settings.app_identifier), { recursive: true });
mkdirSync(join(home, "config", "gtk-3.0"), { recursive: true });
// A steady caret: the screen settles.
writeFileSync(join(home, "config", "gtk-3.0", "settings.ini"), "[Settings]\ngtk-cursor-blink=false\ngtk-enable-animations=false\n");
const runtime = join(home, "runtime");
mkdirSync(runtime, { mode: 0o700 });
const listBytes = writeLibrary(storeFile, SMALL ? { count: 5, side: 40 } : { atLeast: SIZE_MIB * MiB });
console.log(`library: ${(listBytes / MiB).toFixed(1)} MiB as the page sends it, store file ${(statSync(storeFile).size / MiB).toFixed(1)} MiB`);
const atStart = floors(storeFile);
console.log(`floor: reading and parsing the store file ${seconds(atStart.readParseMs)}`);

const env = {
  ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config"),
  XDG_CACHE_HOME: join(home, "cache"), XDG_RUNTIME_DIR: runtime, TINDREL_TEST_SIGNALS: "1",
};
const started = Date.now();
const program = spawn(PROGRAM, [], { env, stdio: ["ignore", "ignore", "pipe"] });
let said = "";
// When the page began its first listing and when it had the list, by the lines it writes for tests.
let listingFrom = 0;
let listedAt = 0;
program.stderr.on("data", (chunk) => {
  said += chunk;
  if (!listingFrom && said.includes("tindrel-test: library listing")) listingFrom = Date.now();
  if (!listedAt && said.includes("tindrel-test: library listed")) listedAt = Date.now();
});
const exited = new Promise((resolve) => program.on("exit", (code, signal) => resolve({ code, signal })));
let webPid = 0;
let webPeak = 0;
let programPeak = 0;
// The peaks are read while the processes live. A library too large for the machine would
// take its last memory from whatever else runs there: the program is stopped first.
const watch = setInterval(() => {
  webPid ||= descendants(program.pid).find((pid) => commandName(pid).startsWith("WebKitWebProces")) ?? 0;
  if (webPid) webPeak = Math.max(webPeak, vmHwmMB(webPid));
  programPeak = Math.max(programPeak, vmHwmMB(program.pid));
  if (!stopped && availableMB() < LEAST_AVAILABLE_MB) {
    stopped = `by the benchmark, with less than ${LEAST_AVAILABLE_MB} MB left on the machine ` +
      `(peaks so far: program ${programPeak.toFixed(0)} MB, web process ${webPeak.toFixed(0)} MB)`;
    program.kill("SIGKILL");
  }
}, 200);

try {
  const id = await waitFor("the program's window", () => {
    try {
      return xdotool("search", "--onlyvisible", "--pid", program.pid, "--name", "^Tindrel Studio$").trim().split("\n")[0];
    } catch {
      return null; // none yet
    }
  }, 200);
  const geometry = Object.fromEntries(xdotool("getwindowgeometry", "--shell", id).trim().split("\n").map((line) => line.split("=")));
  const window = { x: Number(geometry.X), y: Number(geometry.Y), width: Number(geometry.WIDTH), height: Number(geometry.HEIGHT) };
  const page = { x: window.x, y: window.y + 30, width: window.width - 16, height: window.height - 30 };
  await waitFor("the page to take menu events", () => said.includes("tindrel-test: menus ready"), 100);
  const listed = await waitFor("the library listed", () => listedAt, 20);
  await waitFor("the list drawn", () => firstDelete(screenshot(), window), 500);
  const listingMs = listed - listingFrom;
  console.log(`listed ${((listed - started) / 1000).toFixed(1)} s after the start; ` +
    `the listing took ${seconds(listingMs)}, ${ratio(listingMs, atStart.readParseMs)}`);

  const name = `Bench ${Date.now()}`;
  xdotool("mousemove", window.x + window.width - 80, window.y + 278, "click", "1", "key", "ctrl+a", "type", "--delay", "20", name);
  await settled(page);
  const before = inode(storeFile);
  const pressed = Date.now();
  xdotool("key", "ctrl+s");
  await waitFor("the new project in the store file", () => inode(storeFile) !== before && slice(storeFile, -256 * 1024, 256 * 1024).includes(name), 10);
  const saveMs = Date.now() - pressed;
  const floor = floors(storeFile);
  console.log(`floor: the list as JSON text ${seconds(floor.stringifyMs)}, a durable write of the store file ${seconds(floor.writeMs)}`);
  console.log(`save:   ${seconds(saveMs)} from Ctrl+S to the store file (${(statSync(storeFile).size / MiB).toFixed(1)} MiB) holding the new project, ${ratio(saveMs, floor.saveMs)}`);

  const shot = await settled(page);
  const row = firstDelete(shot, window);
  const saved = inode(storeFile);
  const clicked = Date.now();
  xdotool("mousemove", row.x, row.y, "click", "1");
  await waitFor("the first project gone from the store file", () => inode(storeFile) !== saved && !slice(storeFile, 0, 4096).includes('"Field 1"'), 10);
  const deleteMs = Date.now() - clicked;
  console.log(`delete: ${seconds(deleteMs)} from the click to the store file without the first project, ${ratio(deleteMs, floor.saveMs)}`);

  programPeak = Math.max(programPeak, vmHwmMB(program.pid));
  webPeak = Math.max(webPeak, vmHwmMB(webPid));
  const fileMB = statSync(storeFile).size / 1e6;
  console.log(`peak memory (VmHWM): program ${programPeak.toFixed(0)} MB, web process ${webPid ? webPeak.toFixed(0) + " MB" : "not found"}; ` +
    `the program's goal, 300 MB and 3 times the store file: ${(300 + 3 * fileMB).toFixed(0)} MB`);
  execFileSync(CLOSE_WINDOW, [id]);
  // The bound's timer must not keep this script alive once the program has ended.
  const exit = await Promise.race([exited, pause(BOUND_MS, null, { ref: false })]);
  if (!exit) throw new Error("the program did not end after its window was closed");
  console.log(`ended with ${exit.code ?? exit.signal}`);
} finally {
  clearInterval(watch);
  if (program.exitCode === null && program.signalCode === null) program.kill("SIGKILL");
  rmSync(home, { recursive: true, force: true });
}
