"""The layout roads give the same item objects and converter bytes as the
build the golden digests were made with (layout_snapshot.py says how to
remake them after a deliberate change)."""
import json

import pytest

import layout_snapshot

with open(layout_snapshot.GOLDEN) as f:
    GOLDEN = json.load(f)

DOCUMENTS = dict(layout_snapshot.documents())


def test_golden_covers_every_document_and_road():
    assert sorted(GOLDEN) == sorted(DOCUMENTS)
    roads = {r for r, _ in layout_snapshot.ROADS}
    for digests in GOLDEN.values():
        assert {k.split("/")[0] for k in digests} == roads


@pytest.mark.parametrize("name", sorted(DOCUMENTS))
def test_item_trees_and_converter_bytes_are_unchanged(name):
    got = layout_snapshot.digests(DOCUMENTS[name])
    changed = sorted(k for k in GOLDEN[name] if got.get(k) != GOLDEN[name][k])
    assert not changed, "changed: %s" % ", ".join(changed)
