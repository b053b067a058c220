// Child processes of the suite: every one is ended by its own id, and its exit is
// watched from the moment it starts, so that it is never missed.
import { execFile, type ChildProcess } from "node:child_process";

export interface Exit {
  code: number | null;
  signal: NodeJS.Signals | null;
}

/** Resolves when the child has exited, with its status. */
export function exitOf(child: ChildProcess): Promise<Exit> {
  if (child.exitCode !== null || child.signalCode !== null) {
    return Promise.resolve({ code: child.exitCode, signal: child.signalCode });
  }
  return new Promise((resolve) => {
    child.once("exit", (code, signal) => resolve({ code, signal }));
    child.once("error", () => resolve({ code: null, signal: null })); // it never started
  });
}

/** Ends the child if it still runs: SIGTERM, then SIGKILL when it does not go within `graceMs`. */
export async function endProcess(child: ChildProcess, exited: Promise<Exit>, graceMs = 10_000): Promise<Exit> {
  if (child.exitCode === null && child.signalCode === null && child.pid !== undefined) {
    process.kill(child.pid, "SIGTERM");
    const late = setTimeout(() => {
      if (child.exitCode === null && child.signalCode === null && child.pid !== undefined) process.kill(child.pid, "SIGKILL");
    }, graceMs);
    try {
      return await exited;
    } finally {
      clearTimeout(late);
    }
  }
  return exited;
}

/** Runs a short tool to its end and answers its standard output; a failure rejects with its stderr. */
export function runTool(command: string, args: string[], env: NodeJS.ProcessEnv): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    execFile(command, args, { env, encoding: "buffer", maxBuffer: 64 * 1024 * 1024 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${command} ${args.join(" ")}: ${error.message} ${stderr.toString()}`));
      else resolve(stdout);
    });
  });
}
