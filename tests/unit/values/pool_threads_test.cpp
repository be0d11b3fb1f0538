/* Tests that the object pool and the type registry stay consistent when several
 * threads take, free and look up objects and types at once. */
#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelTestCarving.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

TEST(ObjPoolThreads, ConcurrentTakeAndFree)
{
    const int numThreads = 4;
    const int rounds = 2000;
    std::vector<std::thread> threads;
    std::vector<int> failures(numThreads, 0);
    for (int t = 0; t < numThreads; t++) {
        threads.emplace_back([t, &failures]() {
            std::vector<Kel_Obj *> held;
            for (int i = 0; i < rounds; i++) {
                Kel_Obj *objPtr = Kel_NewIntObj(t * rounds + i);
                Kel_IncrRefCount(objPtr);
                held.push_back(objPtr);
                if (held.size() > 150) {
                    for (Kel_Obj *p : held) {
                        Kel_DecrRefCount(p);
                    }
                    held.clear();
                }
            }
            for (size_t i = 0; i < held.size(); i++) {
                long value;
                if (Kel_GetLongFromObj(NULL, held[i], &value) != KEL_OK) {
                    failures[t]++;
                }
            }
            for (Kel_Obj *p : held) {
                Kel_DecrRefCount(p);
            }
            /* Every object handed out is distinct and keeps its value. */
            std::vector<Kel_Obj *> batch;
            for (int i = 0; i < 300; i++) {
                batch.push_back(Kel_NewIntObj(i));
            }
            for (int i = 0; i < 300; i++) {
                if (batch[i]->internalRep.longValue != i) {
                    failures[t]++;
                }
                Kel_IncrRefCount(batch[i]);
                Kel_DecrRefCount(batch[i]);
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    for (int t = 0; t < numThreads; t++) {
        EXPECT_EQ(failures[t], 0) << t;
    }
}

/* Objects made by a thread that has ended, each holding one reference. */
static std::vector<Kel_Obj *> MadeInAnotherThread(int count)
{
    std::vector<Kel_Obj *> made((size_t)count);
    std::thread maker([&made, count]() {
        for (int i = 0; i < count; i++) {
            made[(size_t)i] = Kel_NewIntObj(i);
            Kel_IncrRefCount(made[(size_t)i]);
        }
    });
    maker.join();
    return made;
}

/* Objects taken in one thread and freed in others go back to the pool: once the freeing
 * threads have ended, new objects come from them, and no object is handed out twice. */
TEST(ObjPoolThreads, ObjectsFreedByEndedThreadsAreReused)
{
    KEL_SKIP_WITHOUT_CARVING();
    const int count = 6000;
    std::vector<Kel_Obj *> made = MadeInAnotherThread(count);
    std::set<Kel_Obj *> freed(made.begin(), made.end());
    ASSERT_EQ(freed.size(), (size_t)count);

    std::vector<std::thread> freers;
    for (int t = 0; t < 3; t++) {
        freers.emplace_back([t, &made]() {
            for (int i = t; i < count; i += 3) {
                Kel_DecrRefCount(made[i]);
            }
        });
    }
    for (auto &th : freers) {
        th.join();
    }

    std::set<Kel_Obj *> taken;
    int reused = 0;
    for (int i = 0; i < count; i++) {
        Kel_Obj *objPtr = Kel_NewIntObj(-i);
        Kel_IncrRefCount(objPtr);
        EXPECT_TRUE(taken.insert(objPtr).second);
        reused += freed.count(objPtr) != 0;
    }
    EXPECT_GT(reused, count / 2);
    for (Kel_Obj *objPtr : taken) {
        EXPECT_LE(objPtr->internalRep.longValue, 0);
        Kel_DecrRefCount(objPtr);
    }
}

/* A thread that ends with freed objects still in hand gives them back to the pool. */
TEST(ObjPoolThreads, ThreadThatEndsGivesItsFreedObjectsBack)
{
    KEL_SKIP_WITHOUT_CARVING();
    const int count = 90;
    std::vector<Kel_Obj *> made = MadeInAnotherThread(count);
    std::thread freer([&made]() {
        for (Kel_Obj *objPtr : made) {
            Kel_DecrRefCount(objPtr);
        }
    });
    freer.join();

    std::set<Kel_Obj *> freed(made.begin(), made.end());
    std::vector<Kel_Obj *> taken;
    int reused = 0;
    for (int i = 0; i < 1000; i++) {
        Kel_Obj *objPtr = Kel_NewObj();
        Kel_IncrRefCount(objPtr);
        taken.push_back(objPtr);
        reused += freed.count(objPtr) != 0;
    }
    EXPECT_EQ(reused, count);
    for (Kel_Obj *objPtr : taken) {
        Kel_DecrRefCount(objPtr);
    }
}

TEST(ObjTypeThreads, ConcurrentRegisterAndLookup)
{
    static Kel_ObjType types[4] = {{"thread-type-0", NULL, NULL, NULL, NULL},
                                   {"thread-type-1", NULL, NULL, NULL, NULL},
                                   {"thread-type-2", NULL, NULL, NULL, NULL},
                                   {"thread-type-3", NULL, NULL, NULL, NULL}};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t]() {
            for (int i = 0; i < 500; i++) {
                Kel_RegisterObjType(&types[t]);
                Kel_GetObjType("int");
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    for (int t = 0; t < 4; t++) {
        EXPECT_EQ(Kel_GetObjType(types[t].name), &types[t]);
    }
}
