// The real program, started under one of the suite's X servers with a home, data and
// configuration folders of its own, and a desktop on which no program opens web
// addresses (so that nothing a test does can start a browser).
import { spawn, type ChildProcess } from "node:child_process";
import { accessSync, chmodSync, constants, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { AccessibilityBus } from "./accessibility";
import { endProcess, exitOf, runTool, type Exit } from "./processes";
import { windowsOf, type WindowOnScreen } from "./screen";
import { waitFor } from "./wait";
import type { XServer } from "./xserver";

const ROOT = fileURLToPath(new URL("../../../", import.meta.url));
export const PROGRAM = resolve(ROOT, process.env.TINDREL_PROGRAM ?? "build/src/main/tindrel-studio");
const CLOSE_WINDOW = resolve(ROOT, process.env.TINDREL_CLOSE_WINDOW ?? join(dirname(PROGRAM), "../../tests/desktop/tindrel-close-window"));

const settings = JSON.parse(readFileSync(join(ROOT, "config/settings.json"), "utf8")) as Record<string, string>;
export const APP_ID = settings.app_identifier!;
export const DOCS_URL = settings.docs_url!;
export const WEBSITE_URL = settings.website_url!;
export const PRODUCT_TITLE = "Tindrel Studio";
export const STORE_FILE_NAME = "tindrel-projects.json";

export interface StartOptions {
  /** The data folder of an earlier start, to start again on its store file. */
  dataHome?: string;
  /** Start with no display to open. */
  withoutDisplay?: boolean;
  /** A handler of web addresses that records each address it is given (see `openedLinks`). */
  recordLinks?: boolean;
  /** Start with the text of its windows readable (see `Program.messageLabels`). */
  readable?: boolean;
  /** Every save of the store waits this long once it holds the library's folder, as a large library's would. */
  saveDelayMs?: number;
}

/**
 * The page's console, which the program writes out when started for tests: WebKitGTK puts
 * each message on standard error as "[source:line:column: ]CONSOLE [<SOURCE> ]<LEVEL> text".
 */
const CONSOLE_LINE = /^(?:\S+:\d+:\d+: )?CONSOLE [A-Z]+ /;
/** What the page writes to its console for the suite, after this prefix. */
const SIGNAL_PREFIX = "CONSOLE INFO tindrel-test: ";

export class Program {
  readonly exited: Promise<Exit>;
  private errors = "";
  private failedToStart = false;

  constructor(
    private readonly x: XServer,
    private readonly child: ChildProcess,
    readonly dataHome: string,
    private readonly linksFile: string,
    private readonly accessibility: AccessibilityBus | null,
  ) {
    this.exited = exitOf(child);
    child.stderr!.on("data", (chunk: Buffer) => (this.errors += chunk.toString()));
    child.stdout!.resume();
    child.on("error", (error) => {
      this.failedToStart = true;
      this.errors += `could not start ${PROGRAM}: ${error.message}\n`;
    });
  }

  get pid(): number {
    if (this.child.pid === undefined) throw new Error(`the program did not start: ${this.errors}`);
    return this.child.pid;
  }

  /** What the program wrote to standard error so far, the lines of the page's console left out. */
  get stderr(): string {
    return this.errors
      .split("\n")
      .filter((line) => !CONSOLE_LINE.test(line))
      .join("\n");
  }

  get running(): boolean {
    return !this.failedToStart && this.child.exitCode === null && this.child.signalCode === null;
  }

  /** The lines the page wrote for the suite so far, oldest first. */
  get signals(): string[] {
    return this.errors
      .split("\n")
      .filter((line) => line.includes(SIGNAL_PREFIX))
      .map((line) => line.slice(line.indexOf(SIGNAL_PREFIX) + SIGNAL_PREFIX.length).trim());
  }

  /** Waits until the page has written `what` for the suite: it says when it takes menu events, which the screen cannot show. */
  async signal(what: string) {
    await waitFor(`the page to say "${what}"`, () => {
      if (!this.running) throw new Error(`the program has ended; it said: ${this.errors}`);
      return this.signals.includes(what);
    });
  }

  /** The web addresses handed to the desktop's handler of web addresses, when it records them. */
  openedLinks(): string[] {
    return existsSync(this.linksFile) ? readFileSync(this.linksFile, "utf8").split("\n").filter(Boolean) : [];
  }

  /** The texts of the labels in the newest message box, top to bottom, as a screen reader reads them. */
  async messageLabels(): Promise<string[]> {
    if (!this.accessibility) throw new Error("the program was not started readable");
    return this.accessibility.messageLabels(this.pid);
  }

  /** The project library's store file in this start's data folder. */
  get storeFile(): string {
    return join(this.dataHome, APP_ID, STORE_FILE_NAME);
  }

  /** The newest visible window of this program titled `title`, once there is one. */
  async window(title: string, timeoutMs = 60_000): Promise<WindowOnScreen> {
    return waitFor(
      `a window "${title}" of the program`,
      async () => {
        if (!this.running) throw new Error(`the program has ended; it said: ${this.errors}`);
        return (await windowsOf(this.x, this.pid, title)).at(-1);
      },
      { timeoutMs },
    );
  }

  /** Answers once no visible window of this program is titled `title`. */
  async windowGone(title: string) {
    await waitFor(`the window "${title}" to close`, async () => (await windowsOf(this.x, this.pid, title)).length === 0);
  }

  /** Asks a window to close, as the window manager's close button would. */
  async closeWindow(window: WindowOnScreen) {
    await runTool(CLOSE_WINDOW, [window.id], this.x.toolEnv);
  }

  async end(): Promise<Exit> {
    return endProcess(this.child, this.exited);
  }
}

/** Temporary folders of one test file, removed at its end. */
export class Scratch {
  readonly root = mkdtempSync(join(tmpdir(), "tindrel-desktop-"));
  private shareView: string | null = null;

  folder(name: string): string {
    const path = mkdtempSync(join(this.root, `${name}-`));
    return path;
  }

  /**
   * The system's shared data (schemas, icons, MIME types, themes) without its application
   * entries: a desktop on which no program is the handler of web addresses.
   */
  sharedDataWithoutApplications(): string {
    if (this.shareView) return this.shareView;
    const view = join(this.root, "share");
    mkdirSync(view);
    for (const entry of readdirSync("/usr/share")) {
      if (entry !== "applications") symlinkSync(join("/usr/share", entry), join(view, entry));
    }
    return (this.shareView = view);
  }

  remove() {
    rmSync(this.root, { recursive: true, force: true });
  }
}

/** Starts the program; `accessibility` is the bus that a readable start is given. */
export function startProgram(x: XServer, scratch: Scratch, options: StartOptions = {}, accessibility: AccessibilityBus | null = null): Program {
  if (options.readable && !accessibility) throw new Error("a readable start needs an accessibility bus");
  accessSync(PROGRAM, constants.X_OK); // a clear failure when the program has not been built
  const dataHome = options.dataHome ?? scratch.folder("data");
  const runtimeDir = scratch.folder("runtime");
  const configHome = scratch.folder("config");
  const linksFile = join(scratch.folder("links"), "opened.txt");
  if (options.recordLinks) installLinkRecorder(dataHome, configHome, linksFile);
  // A steady text caret and no animations: screenshots show a state, not a moment.
  mkdirSync(join(configHome, "gtk-3.0"));
  writeFileSync(join(configHome, "gtk-3.0", "settings.ini"), "[Settings]\ngtk-cursor-blink=false\ngtk-enable-animations=false\n");
  const env: NodeJS.ProcessEnv = {
    PATH: process.env.PATH,
    LANG: "C.UTF-8",
    HOME: scratch.folder("home"),
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: configHome,
    XDG_CACHE_HOME: scratch.folder("cache"),
    XDG_RUNTIME_DIR: runtimeDir,
    XDG_DATA_DIRS: scratch.sharedDataWithoutApplications(),
    GSETTINGS_BACKEND: "memory",
    GDK_BACKEND: "x11",
    TINDREL_TEST_SIGNALS: "1",
  };
  if (options.saveDelayMs !== undefined) env.TINDREL_TEST_SAVE_DELAY_MS = String(options.saveDelayMs);
  if (options.readable) env.AT_SPI_BUS_ADDRESS = accessibility!.address;
  else env.NO_AT_BRIDGE = "1";
  if (!options.withoutDisplay) env.DISPLAY = x.display;
  const child = spawn(PROGRAM, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  return new Program(x, child, dataHome, linksFile, options.readable ? accessibility : null);
}

/** A handler of web addresses in the start's own folders: it appends each address to `record`. */
function installLinkRecorder(dataHome: string, configHome: string, record: string) {
  const applications = join(dataHome, "applications");
  mkdirSync(applications, { recursive: true });
  const script = join(applications, "record-link");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    join(applications, "link-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Link Recorder\nExec=${script} %u\nNoDisplay=true\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  writeFileSync(
    join(configHome, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=link-recorder.desktop\nx-scheme-handler/https=link-recorder.desktop\n",
  );
}
