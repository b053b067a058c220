// Text on an X server's clipboard, served by xclip for as long as a test needs it. Pasting
// a path puts it into a field in one step, where typing it key by key races the field's
// completions, which insert text of their own as they arrive.
import { spawn } from "node:child_process";
import { endProcess, exitOf, runTool } from "./processes";
import { waitFor } from "./wait";
import type { XServer } from "./xserver";

export interface Clipboard {
  /**
   * Waits until a program has taken the text `count` times in all, this suite's own check
   * that the clipboard holds it being the first. xclip has sent the text when it counts
   * a paste, so input sent after that reaches the program after the text.
   */
  pasted(count: number): Promise<void>;
}

export async function withClipboard<T>(x: XServer, text: string, use: (clipboard: Clipboard) => Promise<T>): Promise<T> {
  const owner = spawn("xclip", ["-verbose", "-selection", "clipboard"], { env: x.toolEnv, stdio: ["pipe", "ignore", "pipe"] });
  const exited = exitOf(owner);
  let said = "";
  owner.stderr!.on("data", (chunk: Buffer) => (said += chunk.toString()));
  // xclip says this before each request it waits for: the number of the next one.
  const served = () => (said.match(/Waiting for selection request number/g)?.length ?? 1) - 1;
  const clipboard: Clipboard = {
    async pasted(count) {
      await waitFor(`the clipboard's text taken ${count} times`, () => {
        if (owner.exitCode !== null) throw new Error(`xclip has ended: ${said}`);
        return served() >= count;
      });
    },
  };
  owner.stdin!.end(text);
  try {
    await waitFor("the clipboard to hold the text", async () => {
      if (owner.exitCode !== null) throw new Error(`xclip has ended: ${said}`);
      return (await runTool("xclip", ["-o", "-selection", "clipboard"], x.toolEnv)).toString() === text;
    });
    await clipboard.pasted(1);
    return await use(clipboard);
  } finally {
    await endProcess(owner, exited);
  }
}
