// A small W3C WebDriver client for WebKitWebDriver, which starts Debian's MiniBrowser
// (the same WebKitGTK engine as the desktop program), and an X server for it. The benchmark
// and the WebKitGTK browser suite share it.
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { readdirSync, readFileSync } from "node:fs";

export const MINIBROWSER = process.env.MINIBROWSER_PATH ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
/** MiniBrowser's toolbar sits above the web view. */
const TOOLBAR_HEIGHT = 38;

/** Starts Xvfb on the first free display; answers the display name and a stop function. */
export async function startXvfb(size = "1920x1200") {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${size}x24`, "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = await new Promise((done, fail) => {
    let text = "";
    server.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) done(`:${text.trim()}`);
    });
    server.once("exit", (code) => fail(new Error(`Xvfb ended with status ${code}`)));
  });
  return {
    display,
    stop: () => new Promise((done) => {
      if (server.exitCode !== null) return done();
      server.once("exit", done);
      server.kill();
    }),
  };
}

/** What a GTK program needs to run on `display`, away from the desktop's own settings. */
export function displayEnv(display) {
  return { DISPLAY: display, GSETTINGS_BACKEND: "memory", GDK_BACKEND: "x11", NO_AT_BRIDGE: "1" };
}

function freePort() {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.on("error", fail);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}

async function request(base, method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await res.json().catch(() => ({}));
  if (!res.ok) throw new Error(`WebDriver ${method} ${path}: ${answer.value?.error ?? res.status} ${answer.value?.message ?? ""}`);
  return answer.value;
}

/**
 * Starts WebKitWebDriver and one MiniBrowser session showing `url` in a web view of
 * `width` by `height`. `args` are extra MiniBrowser flags, `env` extra variables for the
 * driver and the browser it starts.
 */
export async function openWebKit(url, { width = 1500, height = 950, args = [], env = {} } = {}) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let driverLog = "";
  driver.stderr.on("data", (chunk) => (driverLog += chunk));
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      await request(base, "GET", "/status");
      break;
    } catch (err) {
      if (i > 100 || driver.exitCode !== null) throw new Error(`WebKitWebDriver did not start: ${driverLog || err.message}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  const session = await request(base, "POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation", ...args] } } },
  });
  const prefix = `/session/${session.sessionId}`;
  const call = (method, path, body) => request(base, method, prefix + path, body);
  await call("POST", "/timeouts", { script: 900_000, pageLoad: 60_000 });
  await call("POST", "/window/rect", { width, height: height + TOOLBAR_HEIGHT });
  await call("POST", "/url", { url });

  return {
    /** Runs `source`, an expression that gives a promise or a value, with `args` bound. */
    async run(source, ...args) {
      const script = `const done = arguments[arguments.length - 1];
        const args = Array.prototype.slice.call(arguments, 0, -1);
        Promise.resolve().then(() => (${source})(...args)).then(
          (value) => done({ ok: value === undefined ? null : value }),
          (err) => done({ error: String(err && err.stack || err) }));`;
      const answer = await call("POST", "/execute/async", { script, args });
      if (answer?.error) throw new Error(answer.error);
      return answer?.ok;
    },
    /** Loads `address` in the web view and waits for it. */
    open: (address) => call("POST", "/url", { url: address }),
    /** Mouse actions at viewport positions: a list of WebDriver pointer actions. */
    mouse: (actions) =>
      call("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] }),
    /** The process ids of the browser and its helper processes. */
    processes: () => descendants(driver.pid),
    async close() {
      await call("DELETE", "").catch(() => {});
      // A browser whose session broke stays behind when only the driver is stopped.
      const browser = descendants(driver.pid);
      const ended = new Promise((r) => (driver.exitCode !== null ? r() : driver.once("exit", r)));
      driver.kill();
      await ended;
      for (const pid of browser) {
        try {
          process.kill(pid);
        } catch {
          // Already gone with its session.
        }
      }
    },
  };
}

/** Every process below `root` in the process tree. */
export function descendants(root) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The command name sits in parentheses and may hold spaces; the parent follows the state.
      const after = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(entry), Number(after[1]));
    } catch {
      // The process ended while the table was read.
    }
  }
  const found = [];
  let frontier = [root];
  while (frontier.length) {
    const next = [];
    for (const [pid, parent] of parents) if (frontier.includes(parent)) next.push(pid);
    found.push(...next);
    frontier = next;
  }
  return found;
}

/** Proportional set size in MB of one process, 0 when it is gone. */
export function pssMB(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const kb = Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    return kb / 1024;
  } catch {
    return 0;
  }
}

export function commandName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}
