import { useEffect, useRef } from 'react';
import { useStore } from 'zustand';
import { createPipController } from './pipController.js';
import { createPopoutController } from './popoutController.js';

// One controller for the life of the component, disposed with it.
function useController(create) {
  const ref = useRef(null);
  if (ref.current === null) ref.current = create();
  useEffect(() => () => ref.current?.dispose(), []);
  return ref.current;
}

/** The app root's pop-out controller: its state and operations. */
export function usePopoutController(dependencies) {
  const controller = useController(() => createPopoutController(dependencies));
  const isOpen = useStore(controller.store, (s) => s.isOpen);
  const content = useStore(controller.store, (s) => s.content);
  const isLoading = useStore(controller.store, (s) => s.isLoading);
  return { ...controller, isOpen, content, isLoading };
}

/** The app root's picture-in-picture controller for the chosen aspect mode. */
export function usePipController(aspectMode, dependencies) {
  const controller = useController(() => createPipController({ ...dependencies, aspectMode }));
  useEffect(() => controller.setAspectMode(aspectMode), [controller, aspectMode]);
  const pipMode = useStore(controller.store, (s) => s.pipMode);
  const pipControlsVisible = useStore(controller.store, (s) => s.pipControlsVisible);
  return { ...controller, pipMode, pipControlsVisible };
}
