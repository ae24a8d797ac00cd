import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD_PY = os.environ.get("VOSTREL_BUILD_PYTHON_DIR", os.path.join(ROOT, "build", "python"))
if BUILD_PY not in sys.path:
    sys.path.insert(0, BUILD_PY)
# The stand-in for the companion package quorvale.
COMPANION = os.path.join(ROOT, "python")
if COMPANION not in sys.path:
    sys.path.insert(0, COMPANION)
