import { createContext, useCallback, useContext, useEffect, useState } from 'react';
import ProgramContextMenu from './ProgramContextMenu.jsx';

const OpenProgramMenu = createContext(null);

/**
 * Holds the one programme menu of the screens below it; they open it with
 * `useProgramMenu()` for their programmes.
 */
export function ProgramMenuProvider({ children, services }) {
  const [request, setRequest] = useState(null);
  const open = useCallback((next) => setRequest((current) => ({ ...next, key: (current?.key ?? 0) + 1 })), []);
  const close = useCallback(() => setRequest(null), []);
  return (
    <OpenProgramMenu.Provider value={open}>
      {children}
      {request && (
        <ProgramContextMenu key={request.key} program={request.program} target={request.target} position={request.position}
          hasCatchup={request.hasCatchup} services={services} onClose={close} />
      )}
    </OpenProgramMenu.Provider>
  );
}

/** The menu's opener, or null outside a provider. */
export const useProgramMenu = () => useContext(OpenProgramMenu);

/**
 * The opener for `program` on `channel` (a channel row of the library) at a
 * pointer position, with or without its archive; null outside a provider.
 */
export function useOpenProgramMenu() {
  const open = useProgramMenu();
  return useCallback((program, channel, position, hasCatchup) => {
    if (!open || !program || !channel) return;
    open({
      program: { ...program, end: program.unclippedEnd ?? program.end },
      target: { sourceId: channel.source_id, channelId: channel.stream_id, channelName: channel.alias || channel.name || '' },
      position,
      hasCatchup: Boolean(hasCatchup),
    });
  }, [open]);
}

/**
 * The right-click handler that opens the menu for `program` on `channel`
 * that keeps an archive or not, or undefined where no menu is provided.
 */
export function useProgramContextMenu(program, channel, hasCatchup) {
  const open = useProgramMenu();
  const openFor = useOpenProgramMenu();
  if (!open || !program || !channel) return undefined;
  return (event) => {
    event.preventDefault();
    event.stopPropagation();
    openFor(program, channel, { x: event.clientX, y: event.clientY }, hasCatchup);
  };
}

/** Hands a menu asked for inside another dialog (the channel schedule) to the one programme menu. */
export function ProgramMenuRequest({ program, channel, position, hasCatchup, onClose }) {
  const openFor = useOpenProgramMenu();
  useEffect(() => {
    openFor(program, channel, position, hasCatchup);
    onClose?.();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps
  return null;
}
