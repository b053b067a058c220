// Text on an X server's clipboard, served by xclip for as long as a test needs it. Pasting
// a path puts it into a field in one step, where typing it key by key races the field's
// completions, which insert text of their own as they arrive.
import { spawn } from "node:child_process";
import { endProcess, exitOf, runTool } from "./processes";
import { waitFor } from "./wait";
import type { XServer } from "./xserver";

export async function withClipboard<T>(x: XServer, text: string, use: () => Promise<T>): Promise<T> {
  const owner = spawn("xclip", ["-quiet", "-selection", "clipboard"], { env: x.toolEnv, stdio: ["pipe", "ignore", "pipe"] });
  const exited = exitOf(owner);
  owner.stdin!.end(text);
  try {
    await waitFor("the clipboard to hold the text", async () => {
      if (owner.exitCode !== null) throw new Error("xclip has ended");
      return (await runTool("xclip", ["-o", "-selection", "clipboard"], x.toolEnv)).toString() === text;
    });
    return await use();
  } finally {
    await endProcess(owner, exited);
  }
}
