// An X server of the suite's own for each test file: Xvfb on a free display, chosen by
// the server itself, so that suites never share windows, focus or the pointer.
import { spawn } from "node:child_process";
import { endProcess, exitOf } from "./processes";

export const SCREEN = { width: 1920, height: 1200 };

export interface XServer {
  /** ":N" */
  display: string;
  /** The environment of a tool that talks to this server (xdotool, import). */
  toolEnv: NodeJS.ProcessEnv;
  stop(): Promise<void>;
}

export async function startXServer(): Promise<XServer> {
  const child = spawn(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", `${SCREEN.width}x${SCREEN.height}x24`, "-nolisten", "tcp", "-noreset"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] },
  );
  const exited = exitOf(child);
  let errors = "";
  child.stderr!.on("data", (chunk: Buffer) => (errors += chunk.toString()));
  const number = await new Promise<string>((resolve, reject) => {
    let text = "";
    const fd = child.stdio[3] as NodeJS.ReadableStream;
    fd.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes("\n")) resolve(text.trim());
    });
    void exited.then((exit) => reject(new Error(`Xvfb ended before it was ready (${exit.code ?? exit.signal}): ${errors}`)));
  });
  const display = `:${number}`;
  return {
    display,
    toolEnv: { PATH: process.env.PATH, HOME: process.env.HOME, DISPLAY: display },
    async stop() {
      await endProcess(child, exited);
    },
  };
}
