import { formatTotal } from "./format";

export function OrderRow({ id, total }: { id: string; total: number }) {
  return (
    <li>
      {id}: {formatTotal(total)}
    </li>
  );
}
