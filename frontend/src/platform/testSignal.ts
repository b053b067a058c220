// Lines for the desktop test suite, which reads them from the program's console output to
// learn what the screen cannot show. Written only when the program was started for tests.
const PREFIX = "tindrel-test:";

export function testSignal(what: string) {
  if ((globalThis as { __TINDREL_TEST_SIGNALS__?: boolean }).__TINDREL_TEST_SIGNALS__ === true) console.info(PREFIX, what);
}
