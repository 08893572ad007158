import { useStartupWork } from '../bootstrap/startupWork.js';
import BridgeStatus from './BridgeStatus.jsx';

/** The app root's place: starts the start-up work and shows the program's version. */
export default function AppRoot() {
  useStartupWork();
  return (
    <div className="app-root">
      <BridgeStatus />
    </div>
  );
}
