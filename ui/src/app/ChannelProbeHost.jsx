import { useCallback, useEffect, useState } from 'react';
import { ChannelProbeManager } from '../probe/index.js';

const CLOSED = { open: false, sourceId: null, categoryId: null, channels: null };

/**
 * The probe manager, placed once and kept mounted so a scan goes on behind
 * it. `window.openChannelProbe(sourceId, categoryId, channels)` opens it.
 */
export default function ChannelProbeHost({ onPlayChannel }) {
  const [state, setState] = useState(CLOSED);
  useEffect(() => {
    window.openChannelProbe = (sourceId = null, categoryId = null, channels = null) => {
      setState({ open: true, sourceId: sourceId ?? null, categoryId: categoryId ?? null, channels: channels ?? null });
    };
    return () => { delete window.openChannelProbe; };
  }, []);
  const close = useCallback(() => setState((current) => ({ ...current, open: false, channels: null })), []);
  return (
    <ChannelProbeManager
      isOpen={state.open}
      onClose={close}
      initialSourceId={state.sourceId}
      initialCategoryId={state.categoryId}
      initialChannels={state.channels}
      onPlayChannel={onPlayChannel}
    />
  );
}
