// One test file's desktop: an X server of its own for the whole file, and the programs
// that its tests start, each ended by its id when its test is over.
import { mkdirSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterAll, afterEach, beforeAll } from "vitest";
import { AccessibilityBus } from "./accessibility";
import { runTool } from "./processes";
import { Editor } from "./editor";
import { Scratch, startProgram, type Program, type StartOptions } from "./program";
import { startXServer, type XServer } from "./xserver";

const FAILURE_SHOTS = fileURLToPath(new URL("../../../test-output/desktop", import.meta.url));

export interface Desktop {
  readonly x: XServer;
  readonly scratch: Scratch;
  start(options?: StartOptions): Program;
  /** Starts the program and waits until its editor is ready for input. */
  openEditor(options?: StartOptions): Promise<Editor>;
}

export function useDesktop(): Desktop {
  let server: XServer | null = null;
  const scratch = new Scratch();
  const started: Program[] = [];
  let accessibility: AccessibilityBus | null = null;

  beforeAll(async () => {
    server = await startXServer();
  });
  afterEach(async ({ task }) => {
    // The screen of a failed test, for whoever reads the failure.
    if (server && task.result?.state === "fail") {
      mkdirSync(FAILURE_SHOTS, { recursive: true });
      const name = task.name.replace(/[^A-Za-z0-9]+/g, "-").slice(0, 80);
      writeFileSync(`${FAILURE_SHOTS}/${name}.png`, await runTool("import", ["-window", "root", "png24:-"], server.toolEnv));
      for (const program of started) console.error(`${name}: the program said on stderr:\n${program.stderr}`);
    }
    for (const program of started.splice(0)) await program.end();
  });
  afterAll(async () => {
    await server?.stop();
    accessibility?.stop();
    scratch.remove();
  });

  const desktop: Desktop = {
    get x() {
      if (!server) throw new Error("the X server has not started");
      return server;
    },
    scratch,
    start(options) {
      // A bus of the file's own, started when a test first asks for a readable start.
      if (options?.readable) accessibility ??= AccessibilityBus.start(scratch.folder("accessibility"));
      const program = startProgram(desktop.x, scratch, options, accessibility);
      started.push(program);
      return program;
    },
    async openEditor(options) {
      return Editor.open(desktop.x, desktop.start(options));
    },
  };
  return desktop;
}
