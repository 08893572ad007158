import { ControllersSettings } from '../../controllers/index.js';

/** The Controllers tab: pads, their bindings, and the phone remote. */
export default function ControllersScreen() {
  return <ControllersSettings />;
}
