// How the program ends when it cannot start: with no display to open, status 101 and a
// message that says so.
import { expect, test } from "vitest";
import { useDesktop } from "./support/suite";

const desktop = useDesktop();

test("started with no display, the program exits with status 101 and says why", async () => {
  const program = desktop.start({ withoutDisplay: true });
  expect(await program.exited).toEqual({ code: 101, signal: null });
  expect(program.stderr).toMatch(/^Failed to initialize gtk backend!/);
});
