// Subscribes the page to the desktop menu's events while it runs in the desktop shell.
import { useEffect, useRef } from "react";
import { isDesktop, loadEventService } from "../platform/services";
import { testSignal } from "../platform/testSignal";
import { menuCommands, type MenuActions } from "./menuEvents";

/**
 * Subscribes once, for as long as the page shows the editor: re-subscribing would drop the
 * events sent in between. Handlers call the actions of the latest render, so a menu command
 * acts on the editor as it stands when the event arrives.
 */
export function useMenuEvents(actions: MenuActions) {
  const latest = useRef(actions);
  useEffect(() => {
    latest.current = actions;
  });

  useEffect(() => {
    if (!isDesktop()) return;
    const unsubscribes: (() => Promise<void>)[] = [];
    let cleanedUp = false;

    void (async () => {
      const { subscribe } = await loadEventService();
      for (const [event, handler] of menuCommands) {
        const unsubscribe = await subscribe(event, (e) => handler(latest.current, e.payload));
        // A subscription that completes after the cleanup is removed at once.
        if (cleanedUp) void unsubscribe();
        else unsubscribes.push(unsubscribe);
      }
      if (!cleanedUp) testSignal("menus ready");
    })();

    return () => {
      cleanedUp = true;
      for (const unsubscribe of unsubscribes) void unsubscribe();
    };
  }, []);
}
